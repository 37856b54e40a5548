#pragma once

#include "cli/cli.h"
#include "services/lookup_result.h"
#include "services/service_error.h"

#include <optional>

namespace selvane::cli {

// Runs a service query and prints its results as a JSON array ("[]" for no
// hit); a failure prints its display message on standard error instead.
template <typename Query> int print_lookup_results(Io& io, Query&& query)
{
    QList<LookupResult> results;
    try {
        auto found = query();
        if constexpr (std::is_same_v<decltype(found), std::optional<LookupResult>>) {
            if (found)
                results.append(*found);
        } else {
            results = std::move(found);
        }
    } catch (const ServiceError& e) {
        io.err << e.message() << "\n";
        return kExitItemFailed;
    }
    io.out << QString::fromUtf8(to_json_text(results));
    return kExitOk;
}

} // namespace selvane::cli
