#pragma once
// Sorting files into a folder tree built from their tags, without widgets:
// the pattern, the plan of destinations, its preview text, carrying it out
// (move or copy, never replacing anything) and the summary line.
#include "editor/logic/file_list.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace selvane {

// The pattern when the entry holds nothing but blanks.
inline constexpr char16_t DEFAULT_SORT_PATTERN[] = u"{genre}/{artist}";

// A tag value made safe as one folder or file name: < > : " / \ | ? * and
// the control characters U+0000 to U+001F become "_", blanks and dots are
// trimmed at both ends, and what is then empty becomes "_". So a value never
// adds a folder level and never becomes "." or "..".
QString sort_clean(const QString& value);

// The pattern with its tokens filled from the file's tags, one token after
// the other: {genre} and {artist} ("Unbekannt" when missing, in German), {year} (the
// date), {title} (the file's stem when missing). Other braces stay.
QString fill_sort_pattern(const QString& pattern, const TagRecord& tags, const QString& path);

// The folder levels of the filled pattern, in order: its own "/" and "\\"
// separate them (a value has none left after sort_clean), and a level that
// is empty or nothing but dots and blanks (".", "..") is left out. So no
// level climbs up or starts over at the root.
QStringList sort_folder_levels(const QString& pattern, const TagRecord& tags, const QString& path);

// Whether the path, made absolute and cleaned, lies strictly below the
// folder, made absolute and cleaned as well.
bool lies_below(const QString& path, const QString& folder);

// One planned file: where it is, where it goes, and the folder it must stay
// below.
struct SortStep {
    QString source;
    QString target;
    QString destination;
};

// The destination of every file, in list order: the destination folder, the
// folder levels of the filled pattern and the file's own name. The pattern
// is trimmed; an empty one is the default.
std::vector<SortStep> auto_sort_plan(const QStringList& files, const QString& destination, const QString& pattern,
                                     const TagSource& tags);

enum class SortMode { Move, Copy };

// The preview's heading ("{n} file(s) will be moved:") and its start button
// ("Move Now"): each mode has its own texts, as the languages inflect the
// verb differently in each place.
QString auto_sort_preview_header(int n, SortMode mode);
QString auto_sort_execute_text(SortMode mode);

// Two lines a planned file: "  name" and "    → target".
QString auto_sort_preview_text(const std::vector<SortStep>& plan);

struct SortOutcome {
    int done = 0;
    int errors = 0;
    // In plan order, the steps whose file now lies at its target (a move that
    // found it there already included).
    std::vector<SortStep> placed;
    // "path: reason" per failed file, in plan order; the path is the one that
    // failed (the target that is taken, the folder that could not be made,
    // the source that could not be removed).
    QStringList failures;
    // The failed steps, in the order of `failures`: their files are where
    // they were.
    std::vector<SortStep> unplaced;
};

// Carries the plan out, one file after the other: a target that would not
// lie below its destination is refused and its file left alone; the
// target's folders are made; a file already at its target counts as moved (a copy onto itself as
// an error); anything else at the target is never replaced and counts as an
// error; a move that no rename can make (another file system or mount)
// copies and then removes the source. The folders below the destination that
// a failed step made and that it left empty are removed again; folders that
// were there before, or that hold anything, stay.
SortOutcome run_auto_sort(const std::vector<SortStep>& plan, SortMode mode);

// The collection tools' failure line ("  ✗ name: path: reason") for each
// failed file, in plan order, for the window's log.
QString auto_sort_failure_lines(const SortOutcome& outcome);

// "source: reason" for each failed file, in plan order, without saying the
// source twice when the reason already starts with it: the command line's
// error lines.
QStringList auto_sort_failure_texts(const SortOutcome& outcome);

// "Auto-Sort: {done} file(s) moved" (or copied), ", {n} error(s)" when some failed, and
// a line break.
QString auto_sort_summary(const SortOutcome& outcome, SortMode mode);

} // namespace selvane
