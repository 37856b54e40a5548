/*
 * Prints each setting as a NAME=value line, with secrets reduced to whether they are set.
 */
#include "cli/cli.h"

#include "core/settings.h"

namespace selvane::cli {

namespace {

int run_settings(const QStringList& args, Io& io)
{
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("takes no arguments"));
    for (Setting s : all_settings()) {
        // For a secret this holds the real text, so the replacement below has to stay ahead of the
        // output. An empty value counts as not set.
        QString value = setting(s);
        // Secrets are never printed; only whether one is present.
        if (setting_is_secret(s))
            value = value.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
        io.out << setting_name(s) << "=" << value << "\n";
    }
    return kExitOk;
}

const Registrar reg{{
    QStringLiteral("settings"),
    QStringLiteral("settings"),
    QStringLiteral("Print the settings that the build supplies, with any SELVANE_<NAME> override applied."),
    QStringLiteral("Secrets (the Discogs consumer key and secret) show only whether they are set."),
    run_settings,
}};

}  // namespace

}  // namespace selvane::cli
