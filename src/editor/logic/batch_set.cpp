#include "editor/logic/batch_set.h"

#include "i18n/catalogue.h"
#include "tags/tag_file.h"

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
    TagRecord record = read_tags(path);
    if (value.isEmpty())
        record.remove(key);
    else
        record.insert(key, value);
    const QString result = write_tags(path, record, read_cover(path));
    const QString name = QFileInfo(path).fileName();
    if (result == SAVED_TEXT)
        return {true, QStringLiteral("  ✓ ") + name + QLatin1Char('\n')};
    return {false, QStringLiteral("  ✗ ") + name + QStringLiteral(": ") + result + QLatin1Char('\n')};
}

QString batch_set_summary(int ok, int errors)
{
    QString text = _(QStringLiteral("log_batchset_done"), {{QStringLiteral("ok"), ok}});
    if (errors > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), errors}});
    return text;
}

} // namespace selvane
