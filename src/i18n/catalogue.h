#pragma once

#include <QString>
#include <QStringList>
#include <QHash>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace selvane {

// The six interface languages in catalogue order; German is the default and
// the fallback for anything missing.
const QStringList& LANGUAGES();

// One named value for a placeholder `{name}`.
using NamedValue = std::pair<QString, QVariant>;
using NamedValues = std::initializer_list<NamedValue>;

// Text of `key` in the current language, exactly as stored (braces included).
QString _(const QString& key);
// Text of `key` with every `{name}` replaced by the text form of its value and
// `{{` / `}}` standing for one brace. Values the text does not use are ignored.
QString _(const QString& key, NamedValues values);
QString _(const QString& key, const QList<NamedValue>& values);

// The table of one language as loaded from the resources (empty for an
// unknown code). For checks and tools.
const QHash<QString, QString>& catalogue_table(const QString& lang);

// The lookup rule of `_` on any set of tables: the table of `lang` (German
// for a code outside the six), then German for an empty or missing text, then
// the key itself.
QString resolve_text(const QHash<QString, QHash<QString, QString>>& tables, const QString& lang,
                     const QString& key);

// Replaces placeholders as `_` does, on any text.
QString format_named(const QString& text, const QList<NamedValue>& values);

// The text form of a value as the catalogue shows it: whole numbers without a
// fraction, floating-point numbers in their shortest exact form with at least
// one decimal ("-14.0").
QString text_form(const QVariant& value);

}  // namespace selvane
