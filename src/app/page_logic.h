#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace selvane {

// A level typed by the user: every comma read as a point, surrounding blanks
// ignored; nothing unless the result is a finite decimal number.
std::optional<double> parse_level_text(const QString& text);

// The folders that hold the given files, each once, in first-seen order.
QStringList distinct_folders(const QStringList& files);

// The location part of a source summary: the one folder's path when every
// file lies in it, otherwise `multi(k)` for k distinct folders.
template <typename Multi> QString summary_location(const QStringList& files, Multi multi)
{
    const QStringList folders = distinct_folders(files);
    return folders.size() == 1 ? folders.first() : multi(static_cast<int>(folders.size()));
}

// The file names are matched with their case on every system but Windows.
Qt::CaseSensitivity platform_name_case();

// The entries directly in `dir` whose names end in one of `exts` (with their
// dot), taken extension by extension, then sorted by path (ignoring case
// where file names do). Names that begin with a dot are included.
QStringList scan_norm_folder(const QString& dir, const QStringList& exts);

// The entries directly in `dir` whose names end in ".ext" for one of `exts`
// (given without dot), each once, sorted by file name compared in lower case.
// Names that begin with a dot are included.
QStringList scan_conv_folder(const QString& dir, const QStringList& exts);

// Resolved form of a path: links and relative parts resolved; for a path that
// does not exist yet, its existing part is resolved and the rest appended.
QString resolved_path(const QString& path);

// Whether the destination is the resolved folder of any source file.
bool destination_is_source_folder(const QString& dst, const QStringList& files);

// The conversion's output path: the destination, then the file's name
// without its last extension, then `ext` (with its dot).
QString conv_output_path(const QString& dst, const QString& file, const QString& ext);

} // namespace selvane
