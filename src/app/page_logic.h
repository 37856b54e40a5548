#pragma once

#include <QString>
#include <QStringList>

namespace selvane {

// The folders that hold the given files, each once, in first-seen order.
QStringList distinct_folders(const QStringList& files);

// The location part of a source summary: the one folder's path when every
// file lies in it, otherwise `multi(k)` for k distinct folders.
template <typename Multi> QString summary_location(const QStringList& files, Multi multi)
{
    const QStringList folders = distinct_folders(files);
    return folders.size() == 1 ? folders.first() : multi(static_cast<int>(folders.size()));
}

// Resolved form of a path: links and relative parts resolved; for a path that
// does not exist yet, its existing part is resolved and the rest appended.
QString resolved_path(const QString& path);

// Whether the destination is the resolved folder of any source file.
bool destination_is_source_folder(const QString& dst, const QStringList& files);

// Whether converting any of the files to `fmt` into `dst` would write onto
// the file itself (same folder, same name, same extension).
bool conversion_overwrites_source(const QString& dst, const QStringList& files, const QString& fmt);

} // namespace selvane
