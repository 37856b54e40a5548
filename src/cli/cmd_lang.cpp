/*
 * Prints the current interface language, or stores a new one and confirms it by reading the
 * settings file back. A code has to pass the LANGUAGES() check before save_lang sees it, and
 * stored_lang_is then decides between success and kExitItemFailed.
 */
#include "cli/cli.h"

#include "i18n/catalogue.h"
#include "i18n/language.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace selvane::cli {

namespace {

// save_lang stays silent when it cannot write (the window's language
// selector relies on that); this command checks on the file instead.
bool stored_lang_is(const QString& code)
{
    QFile file(settings_file_path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Content that is not a JSON object counts as not stored. A missing or non-string "lang" reads
    // as an empty string, so it does not match a code such as "de".
    return doc.isObject() && doc.object().value(QStringLiteral("lang")).toString() == code;
}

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
    // The code is echoed on standard output only after this check, so a script can take that line
    // as proof of storage.
    if (!stored_lang_is(code)) {
        io.err << "selvane-cli: cannot store the language in '" << settings_file_path() << "'\n";
        return kExitItemFailed;
    }
    io.out << code << "\n";
    return kExitOk;
}

const Registrar reg{{
    QStringLiteral("lang"),
    QStringLiteral("lang [CODE]"),
    QStringLiteral("Print the stored interface language, or store a new one (de en es it pl ru)."),
    QStringLiteral("The choice is kept in ~/.selvane_config.json; the application uses it from its next start.\n"
                   "Exit status 1 when it cannot be stored there."),
    run_lang,
}};

}  // namespace

}  // namespace selvane::cli
