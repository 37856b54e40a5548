#pragma once
// Library clean-up: the duplicate search (tracks that are one song by title
// and artist, however spelled) and the genre normalisation (genre texts that
// differ only in case, brought to one title-cased form). Plain functions over
// the listed files in list order; the window and the command line show and
// apply what they return.
#include "editor/logic/file_list.h"
#include "tags/tag_record.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace selvane {

// A text reduced for the duplicate key: compatibility decomposition (NFKD),
// lower case, and only letters and digits kept. Accents and other combining
// marks fall away, while letters of every script stay, so that "Café del
// Mar" and "cafe-del-mar" meet but two Cyrillic titles stay apart.
QString _norm(const QString& text);

// Normalised title (the file name without its extension when the title is
// empty) + "|" + normalised artist.
QString duplicate_key(const QString& path, const TagRecord& record);

struct DuplicateFile {
    QString path;
    TagRecord record;
};
using DuplicateGroup = std::vector<DuplicateFile>;

// The groups of two or more files sharing one key, each in list order, the
// groups in the order of their first files.
std::vector<DuplicateGroup> duplicate_groups(const QStringList& files, const TagSource& tags);
// How many files the groups hold.
int duplicate_file_count(const std::vector<DuplicateGroup>& groups);
// "{groups} duplicate group(s), {total} files" from the catalogue.
QString duplicates_summary(const std::vector<DuplicateGroup>& groups);
// The listing of the duplicates window: per group "  artist — title", per
// file "    name  (N KB)  folder", then an empty line. A file gone by now
// shows "(—)" in place of its size.
QString duplicates_listing(const std::vector<DuplicateGroup>& groups);

// One spelling of a genre and how many listed files carry exactly it.
struct GenreVariant {
    QString text;
    int count = 0;
};
// Spellings equal when lower-cased, in the order they first appear.
using GenreGroup = std::vector<GenreVariant>;

// The listed files' genres (blanks at both ends stripped, empty ones left
// out) grouped by their lower-cased text; groups in order of first
// appearance. Empty when no file has a genre.
std::vector<GenreGroup> genre_groups(const QStringList& files, const TagSource& tags);
// The variant most files carry; the earliest one among equal counts.
const GenreVariant& canonical_variant(const GenreGroup& group);
// Each word's first letter upper case, the rest lower case ("deep HOUSE" ->
// "Deep House", "hip-hop" -> "Hip-Hop"); a letter after a digit or an
// apostrophe stays as typed ("80s", "Drum'n'Bass") and a word of up to four
// capitals stays whole ("EDM", "UK Garage").
QString genre_title_case(const QString& text);

struct GenreSuggestion {
    QString current;
    int count = 0;
    QString proposed;
};
// Of the groups with more than one spelling, every variant that differs from
// its group's title-cased canonical form, sorted by the current text in
// code-point order.
std::vector<GenreSuggestion> genre_suggestions(const std::vector<GenreGroup>& groups);
// "house  (3×)": the row label of the dialog; "house (3×) → House" is what
// the command line prints.
QString genre_row_label(const GenreSuggestion& suggestion);

// (current text, new text) pairs to write.
using GenrePlan = std::vector<std::pair<QString, QString>>;
// The dialog's rows as (current text, entry text): the entries, stripped,
// that are neither empty nor the current text.
GenrePlan genre_plan(const std::vector<std::pair<QString, QString>>& rows);
// The new genre for a file whose genre is `genre`: the first pair whose
// current text equals the stripped genre; none when no pair does.
std::optional<QString> planned_genre(const GenrePlan& plan, const QString& genre);

struct GenreApplyOutcome {
    int changed = 0;        // files the writer answered "gespeichert" for
    QStringList written;    // every file a write was tried on
    QStringList failures;   // "path: writer's message" of the writes that failed
    // "  ✓ name – in ID3v2.3 nicht darstellbar, verworfen: …\n" for each
    // save that left frames of the old tag out; the other saves have no line.
    QStringList noted;
    // "  ✗ name: writer's message\n" for each write that failed, in order.
    QStringList failed_lines;
};
// Rewrites the genre of every listed file the plan names, keeping the rest of
// its tag and its embedded cover.
GenreApplyOutcome apply_genre_plan(const QStringList& files, const GenrePlan& plan);
// "Genre normalised: {n} file(s) changed" with its line break; with
// failures, ", {n} error(s)" before it.
QString genre_norm_done(int changed, int errors = 0);

} // namespace selvane
