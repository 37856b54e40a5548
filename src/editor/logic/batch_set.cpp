#include "editor/logic/batch_set.h"

#include "i18n/catalogue.h"
#include "tags/tag_record.h"
#include "tags/value_input.h"
#include "tags/writer_lines.h"

#include <QFileInfo>
#include <QHash>

namespace selvane {

QString batch_set_value(const QString& entered)
{
    return entered.trimmed();
}

QString batch_set_shown(const QString& value)
{
    if (value.isEmpty())
        return _(QStringLiteral("batch_set_empty"));
    return QStringLiteral("\u201E") + value + QLatin1Char('"');
}

QString batch_field_shown(const QString& label)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("genre"), QStringLiteral("batch_set_field_genre")},
        {QStringLiteral("album"), QStringLiteral("batch_set_field_album")},
        {QStringLiteral("albumartist"), QStringLiteral("batch_set_field_albumartist")},
        {QStringLiteral("date"), QStringLiteral("batch_set_field_date")},
        {QStringLiteral("artist"), QStringLiteral("batch_set_field_artist")},
        {QStringLiteral("key"), QStringLiteral("batch_set_field_key")},
        {QStringLiteral("energy"), QStringLiteral("batch_set_field_energy")},
        {QStringLiteral("publisher"), QStringLiteral("batch_set_field_publisher")},
        {QStringLiteral("composer"), QStringLiteral("batch_set_field_composer")},
        {QStringLiteral("comment"), QStringLiteral("batch_set_field_comment")},
    };
    const QString key = keys.value(_BATCH_FIELD_KEY().value(label));
    return key.isEmpty() ? label : _(key);
}

QString batch_set_header(const QString& label, const QString& shown, int n)
{
    return _(QStringLiteral("log_batchset_header"),
             {{QStringLiteral("field"), batch_field_shown(label)}, {QStringLiteral("val"), shown}, {QStringLiteral("n"), n}});
}

BatchSetStep batch_set_file(const QString& path, const QString& key, const QString& value)
{
    const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover&) {
        const TagRecord before = record;
        if (value.isEmpty())
            record.remove(key);
        else
            record.insert(key, value);
        // Stored as the form stores it ("17.05.2019" as 2019-05-17); the
        // question refuses what cannot be stored, this is the writer's own
        // guard.
        return settle_typed_values(record, before);
    });
    const QString name = QFileInfo(path).fileName();
    if (result.saved())
        return {true, tool_saved_line(name, result)};
    return {false, tool_failure_line(name, shown_message(result))};
}

std::optional<QString> batch_set_refusal(const QString& key, const QString& value)
{
    TagRecord typed{{key, value}};
    const std::optional<QString> refused = settle_typed_values(typed, TagRecord());
    if (!refused)
        return std::nullopt;
    return shown_result_text(*refused);
}

QString batch_set_summary(int ok, int errors)
{
    QString text = _(QStringLiteral("log_batchset_done"), {{QStringLiteral("ok"), ok}});
    if (errors > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), errors}});
    return text;
}

} // namespace selvane
