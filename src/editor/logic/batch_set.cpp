#include "editor/logic/batch_set.h"

#include "i18n/catalogue.h"
#include "tags/writer_lines.h"

#include <QFileInfo>

namespace selvane {

QString batch_set_value(const QString& entered)
{
    return entered.trimmed();
}

QString batch_set_shown(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("(leer)");
    return QStringLiteral("\u201E") + value + QLatin1Char('"');
}

QString batch_set_header(const QString& label, const QString& shown, int n)
{
    return _(QStringLiteral("log_batchset_header"),
             {{QStringLiteral("field"), label}, {QStringLiteral("val"), shown}, {QStringLiteral("n"), n}});
}

BatchSetStep batch_set_file(const QString& path, const QString& key, const QString& value)
{
    const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover&) {
        if (value.isEmpty())
            record.remove(key);
        else
            record.insert(key, value);
        return std::optional<QString>();
    });
    const QString name = QFileInfo(path).fileName();
    if (result.saved())
        return {true, tool_saved_line(name, result)};
    return {false, tool_failure_line(name, result.message())};
}

QString batch_set_summary(int ok, int errors)
{
    QString text = _(QStringLiteral("log_batchset_done"), {{QStringLiteral("ok"), ok}});
    if (errors > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), errors}});
    return text;
}

} // namespace selvane
