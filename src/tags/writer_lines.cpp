#include "tags/writer_lines.h"

#include "i18n/catalogue.h"
#include "tags/rating_input.h"
#include "tags/value_input.h"

#include <QHash>
#include <QRegularExpression>

namespace selvane {

QString shown_result_text(const QString& text)
{
    static const std::pair<const QString*, const char*> fixed[] = {
        {&SAVED_TEXT, "tag_result_saved"},
        {&UNSUPPORTED_TEXT, "tag_result_unsupported"},
        {&INVALID_WAV_TEXT, "tag_result_invalid_wav"},
    };
    for (const auto& [value, key] : fixed) {
        if (text == *value)
            return _(QString::fromLatin1(key));
    }
    if (text.startsWith(ERROR_PREFIX))
        return _(QStringLiteral("tag_result_error"), {{QStringLiteral("err"), text.mid(ERROR_PREFIX.size())}});
    if (const auto input = refused_rating_input(text))
        return _(QStringLiteral("tag_result_rating_invalid"), {{QStringLiteral("val"), *input}});
    if (const auto refused = refused_value(text))
        return shown_refusal(*refused);
    return text;
}

namespace {

// One entry of the frames left out, as the writer names it in German
// ("USLT (komprimiert)", "Datum „2024-05-06T12:30:45“ (bleibt 2024-05-06T12:30)"),
// in the interface language.
QString shown_dropped(const QString& entry)
{
    static const QRegularExpression why(QStringLiteral("^(.+) \\((komprimiert|verschlüsselt|beschädigt|unlesbar)\\)$"));
    static const QHash<QString, QString> why_keys{
        {QStringLiteral("komprimiert"), QStringLiteral("tag_dropped_compressed")},
        {QStringLiteral("verschlüsselt"), QStringLiteral("tag_dropped_encrypted")},
        {QStringLiteral("beschädigt"), QStringLiteral("tag_dropped_damaged")},
        {QStringLiteral("unlesbar"), QStringLiteral("tag_dropped_unreadable")},
    };
    static const QRegularExpression date_kept(QStringLiteral("^Datum \u201E(.*)\u201C \\(bleibt (.*)\\)$"));
    static const QRegularExpression date(QStringLiteral("^Datum \u201E(.*)\u201C$"));
    if (const auto m = why.match(entry); m.hasMatch())
        return m.captured(1) + QStringLiteral(" (") + _(why_keys.value(m.captured(2))) + QLatin1Char(')');
    if (const auto m = date_kept.match(entry); m.hasMatch())
        return _(QStringLiteral("tag_dropped_date_kept"), {{QStringLiteral("val"), m.captured(1)}, {QStringLiteral("new"), m.captured(2)}});
    if (const auto m = date.match(entry); m.hasMatch())
        return _(QStringLiteral("tag_dropped_date"), {{QStringLiteral("val"), m.captured(1)}});
    return entry;
}

} // namespace

QString shown_note(const TagSaveResult& result)
{
    if (result.dropped.isEmpty())
        return {};
    QStringList names;
    for (const QString& entry : result.dropped)
        names << shown_dropped(entry);
    return _(QStringLiteral("tag_result_dropped"), {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
}

QString shown_message(const TagSaveResult& result)
{
    return shown_result_text(result.text) + shown_note(result);
}

QString with_writer_note(const QString& ok_line, const TagSaveResult& result)
{
    const QString note = shown_note(result);
    if (note.isEmpty())
        return ok_line;
    if (ok_line.endsWith(QLatin1Char('\n')))
        return ok_line.chopped(1) + note + QLatin1Char('\n');
    return ok_line + note;
}

QString tool_saved_line(const QString& what, const TagSaveResult& result)
{
    return with_writer_note(QStringLiteral("  ✓ ") + what + QLatin1Char('\n'), result);
}

QString tool_failure_line(const QString& name, const QString& why)
{
    return QStringLiteral("  ✗ ") + name + QStringLiteral(": ") + why + QLatin1Char('\n');
}

} // namespace selvane
