/*
 * Writes a header line, then an information line and a path line for each file, and joins them at
 * the end.
 */
#include "exchange/dj_exports.h"

#include <cmath>

namespace selvane {

QByteArray serato_m3u(const QStringList& files, const TagSource& tags, const AudioFactsSource& facts,
                      PathForms forms)
{
    QStringList lines{QStringLiteral("#EXTM3U")};
    for (const QString& path : files) {
        const TagRecord r = tags(path);
        const QString title = r.contains(QStringLiteral("title")) ? r.value(QStringLiteral("title"))
                                                                   : name_stem(file_name(path, forms));
        const QString artist = r.value(QStringLiteral("artist"));
        // The two-argument arg below fills both places in one pass, so a "%1" inside a title stays
        // as it is.
        const QString shown = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
        const double seconds = facts(path).seconds;
        // A NaN duration fails the comparison as well and becomes -1.
        const long long whole = seconds >= 0 ? static_cast<long long>(std::floor(seconds)) : -1;
        // A line break in a tag or a name would start an entry of its own.
        lines << m3u_line(QStringLiteral("#EXTINF:%1,%2").arg(QString::number(whole), shown)) << m3u_line(path);
    }
    return lines.join(export_line_break(forms)).toUtf8();
}

} // namespace selvane
