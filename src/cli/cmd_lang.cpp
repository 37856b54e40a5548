#include "cli/cli.h"

#include "i18n/catalogue.h"
#include "i18n/language.h"

namespace selvane::cli {

namespace {

int run_lang(const QStringList& args, Io& io)
{
    if (args.size() > 1)
        throw UsageError(QStringLiteral("takes at most one language code"));
    if (args.isEmpty()) {
        io.out << current_lang() << "\n";
        return kExitOk;
    }
    const QString code = args.first();
    if (!LANGUAGES().contains(code))
        throw UsageError(QStringLiteral("unknown language '%1' (one of: %2)")
                             .arg(code, LANGUAGES().join(QStringLiteral(", "))));
    save_lang(code);
    io.out << code << "\n";
    return kExitOk;
}

const Registrar reg{{
    QStringLiteral("lang"),
    QStringLiteral("lang [CODE]"),
    QStringLiteral("Print the stored interface language, or store a new one (de en es it pl ru)."),
    QStringLiteral("The choice is kept in ~/.selvane_config.json; the application uses it from its next start."),
    run_lang,
}};

}  // namespace

}  // namespace selvane::cli
