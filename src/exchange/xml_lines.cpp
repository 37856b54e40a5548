/*
 * Formats single lines of XML without tracking which elements are open, so callers must pair each
 * opening line with an end line of the same name and depth.
 */
#include "exchange/xml_lines.h"

#include "exchange/format_text.h"

namespace selvane {

QString xml_element(int depth, const char* name, const XmlAttributes& attributes, bool close)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + QLatin1Char('<') + QLatin1String(name);
    // Values are escaped but names are not, so names must already be valid XML.
    for (const auto& [key, value] : attributes)
        line += QLatin1Char(' ') + QLatin1String(key) + QStringLiteral("=\"") + xml_attribute(value) +
            QLatin1Char('"');
    return line + (close ? QStringLiteral("/>") : QStringLiteral(">"));
}

QString xml_end_element(int depth, const char* name)
{
    return QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("</") + QLatin1String(name) + QLatin1Char('>');
}

QString xml_declaration()
{
    return QStringLiteral("<?xml version='1.0' encoding='utf-8'?>");
}

} // namespace selvane
