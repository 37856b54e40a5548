/*
 * Answers questions about paths for a selection of files: which folders hold them, and whether
 * output would land on a source. Both overwrite checks compare results of resolved_path, so a link
 * and its target count as the same place.
 */
#include "app/page_logic.h"

#include "audio/convert.h"
#include "audio/source_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace selvane {

// The set tests membership and the list keeps the order. Folders are compared as written, not
// resolved.
QStringList distinct_folders(const QStringList& files)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& f : files) {
        const QString dir = QFileInfo(f).path();
        if (!seen.contains(dir)) {
            seen.insert(dir);
            out.append(dir);
        }
    }
    return out;
}

QString resolved_path(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Resolve the deepest existing parent and keep the missing rest as written.
    QStringList rest;
    // Qt gives no canonical path for something missing, so this climbs to a parent that exists.
    // For /a/b/c with only /a present, rest becomes b, c; if /a links to /m, the result is /m/b/c.
    while (!info.exists() && info.fileName() != info.filePath()) {
        rest.prepend(info.fileName());
        const QString parent = info.path();
        if (parent == info.filePath())
            break;
        info = QFileInfo(parent);
    }
    const QString base = info.canonicalFilePath().isEmpty() ? info.filePath() : info.canonicalFilePath();
    return QDir::cleanPath(base + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

bool destination_is_source_folder(const QString& dst, const QStringList& files)
{
    const QString d = resolved_path(dst);
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& f) { return resolved_path(QFileInfo(f).absolutePath()) == d; });
}

bool conversion_overwrites_source(const QString& dst, const QStringList& files, const QString& fmt)
{
    const QString ext = conv_extension(fmt);
    return std::any_of(files.begin(), files.end(), [&](const QString& f) {
        // With the extension .wav, /m/a.wav written into /m matches itself; with .mp3 it does not.
        const QString out = QDir(dst).filePath(file_stem(QFileInfo(f).fileName()) + ext);
        return resolved_path(out) == resolved_path(f);
    });
}

} // namespace selvane
