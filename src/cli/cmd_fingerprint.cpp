#include "cli/cli.h"
#include "cli/service_output.h"

#include "services/acoustid.h"
#include "services/credentials.h"

namespace selvane::cli {

namespace {

int run_fingerprint(const QStringList& args, Io& io)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("fingerprint takes one PATH"));
    const QString key = _acoustid_load_key();
    return print_lookup_results(io, [&] { return acoustid_lookup(args.first(), key); });
}

const Registrar reg{{
    QStringLiteral("fingerprint"),
    QStringLiteral("fingerprint PATH"),
    QStringLiteral("Identify a file by its sound (fpcalc and AcoustID) and print the result as a JSON array."),
    QStringLiteral("The AcoustID key comes from ~/.selvane_acoustid.json; fpcalc is looked for\n"
                   "beside ffmpeg, on the search path and in the usual places. No match prints [].\n"
                   "A failure prints its message on standard error and exits with 1."),
    run_fingerprint,
}};

} // namespace

} // namespace selvane::cli
