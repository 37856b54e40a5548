/*
 * Looks texts up by key in the current language and fills named values into them. The tables are
 * loaded from JSON resources on first use and shared from then on. Each lookup asks for the
 * current language anew, so a change of language shows in the next text fetched. resolve_text
 * chooses the text, and format_named runs only when there are values to insert.
 */
#include "i18n/catalogue.h"

#include "i18n/language.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

// Resources of a static library must be registered explicitly, from the
// global namespace.
static void selvane_init_i18n_resources()
{
    Q_INIT_RESOURCE(i18n);
}

namespace selvane {

namespace {

using Table = QHash<QString, QString>;

struct Catalogue {
    QHash<QString, Table> tables;
};

// A file that cannot be opened or parsed gives an empty table, and a value that is not a string is
// stored as empty text; resolve_text treats both as missing.
Table load_table(const QString& lang)
{
    Table table;
    QFile file(QStringLiteral(":/i18n/%1.json").arg(lang));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}

const Catalogue& catalogue()
{
    // Built once; afterwards only read, so any thread may look texts up.
    static const Catalogue instance = [] {
        // Must run before the first load_table, which opens its files by their resource path.
        selvane_init_i18n_resources();
        Catalogue c;
        for (const QString& lang : LANGUAGES())
            c.tables.insert(lang, load_table(lang));
        return c;
    }();
    return instance;
}

QString lookup(const QString& key)
{
    return resolve_text(catalogue().tables, current_lang(), key);
}

}  // namespace

QString resolve_text(const QHash<QString, QHash<QString, QString>>& tables, const QString& lang,
                     const QString& key)
{
    // A code outside LANGUAGES() starts with German: "fr" reads the "de" table.
    const auto found = tables.constFind(LANGUAGES().contains(lang) ? lang : QStringLiteral("de"));
    if (found != tables.constEnd()) {
        const QString text = found->value(key);
        if (!text.isEmpty())
            return text;
    }
    // The last resort is the key itself, so a text missing in both languages shows as its key and
    // not as a blank.
    const QString german = tables.value(QStringLiteral("de")).value(key);
    return german.isEmpty() ? key : german;
}

const QStringList& LANGUAGES()
{
    static const QStringList codes = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                      QStringLiteral("it"), QStringLiteral("pl"), QStringLiteral("ru")};
    return codes;
}

const QHash<QString, QString>& catalogue_table(const QString& lang)
{
    static const Table empty;
    const Catalogue& c = catalogue();
    const auto found = c.tables.constFind(lang);
    // Unlike resolve_text, this does not fall back to German: an unknown code gives the empty
    // table. The reference stays valid after the return because both tables are static.
    return found == c.tables.constEnd() ? empty : *found;
}

QString text_form(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QStringLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        const double mag = std::fabs(d);
        // Zero is kept out because it lies below 1e-4 and would otherwise get an exponent. 0.00005
        // is written with one, 0.0005 without.
        if (mag != 0.0 && (mag >= 1e16 || mag < 1e-4))
            return QString::number(d, 'e', QLocale::FloatingPointShortest);
        QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
        // The shortest form of 128.0 is "128"; the suffix keeps it distinct from the integer 128.
        if (!s.contains(QLatin1Char('.')))
            s += QStringLiteral(".0");
        return s;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString format_named(const QString& text, const QList<NamedValue>& values)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    // One pass from left to right: inserted values are not scanned again, so braces inside a value
    // stay as they are. With n = 3, "{{{n}}}" gives "{3}".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('{')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('{')) {
                out += QLatin1Char('{');
                ++i;
                continue;
            }
            // Gives -1 when no brace closes, so the test below fails and the "{" is copied as
            // plain text.
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close > i) {
                const QString name = text.mid(i + 1, close - i - 1);
                bool replaced = false;
                for (const NamedValue& v : values) {
                    if (v.first == name) {
                        out += text_form(v.second);
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = close;
                    continue;
                }
            }
            // A placeholder without a value stays visible rather than vanishing.
            out += ch;
        } else if (ch == QLatin1Char('}') && i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
            out += QLatin1Char('}');
            ++i;
        } else {
            out += ch;
        }
    }
    return out;
}

QString _(const QString& key)
{
    return lookup(key);
}

QString _(const QString& key, NamedValues values)
{
    return _(key, QList<NamedValue>(values));
}

QString _(const QString& key, const QList<NamedValue>& values)
{
    const QString text = lookup(key);
    // Returned as stored: doubled braces are reduced only in format_named, so "{{" stays doubled
    // here.
    if (values.isEmpty())
        return text;
    return format_named(text, values);
}

}  // namespace selvane
