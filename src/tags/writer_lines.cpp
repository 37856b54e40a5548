#include "tags/writer_lines.h"

namespace selvane {

QString with_writer_note(const QString& ok_line, const TagSaveResult& result)
{
    const QString note = result.note();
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
