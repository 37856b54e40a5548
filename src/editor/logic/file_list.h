#pragma once
// The tag editor's loaded list and its shown view, as data: which files a
// folder yields, which of them pass the filter, in which order they are
// shown, how each row reads and is coloured, and the summary lines around the
// list. The pages call these and only put the results into widgets; the
// collection tools and the CLI reuse them.
#include "audio/source_scan.h"
#include "tags/tag_record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace selvane {

// The text the filter searches in a listed file's tags: every value of its
// record lower-cased, as search_text() forms it.
using SearchSource = std::function<QString(const QString& path)>;

// A listed file's record with what filter, sort and statistics take from it,
// formed once when the record is read instead of at every keystroke.
struct PreparedFile {
    TagRecord record;
    QString lower_name;              // the file name, lower-cased
    QString search;                  // search_text(record)
    std::array<bool, 3> lacks{};     // bpm, key, genre empty after trimming
    std::array<double, 4> numbers{}; // sort_number of tracknumber, bpm, energy, rating
};
PreparedFile prepare_file(const QString& path, TagRecord record);

// Prepared files by path, each as it was when first asked for (the tag
// cache's view of one rebuild).
class PreparedFiles {
public:
    virtual ~PreparedFiles() = default;
    virtual const PreparedFile& at(const QString& path) = 0;
};

// A TagSource over prepared files. The list functions given one take the
// prepared parts instead of forming them again, with the same results; it
// then also stands for the search text.
struct PreparedSource {
    std::shared_ptr<PreparedFiles> files;
    TagRecord operator()(const QString& path) const { return files->at(path).record; }
};

// The twenty sort options in combo-box order.
enum class SortOption {
    NameAsc,
    NameDesc,
    Title,
    Artist,
    Album,
    AlbumArtist,
    YearAsc,
    YearDesc,
    TrackAsc,
    TrackDesc,
    Genre,
    BpmAsc,
    BpmDesc,
    Key,
    EnergyAsc,
    EnergyDesc,
    RatingAsc,
    RatingDesc,
    Comment,
    Camelot,
};

// Catalogue keys of the options, in combo-box order (index = enum value).
const QStringList& SORT_OPTION_KEYS();
// The shown texts of the options in the current language.
QStringList sort_option_texts();
// The option whose shown text this is; none for any other text.
std::optional<SortOption> sort_option_from_text(const QString& shown);

// The files directly in `folder` whose names end in "." plus an AUDIO_EXTS
// entry in lower or upper case (any case where `cs` ignores it), dot files
// included, this program's work files (is_work_file_name) left out; sorted by full path in
// code-point order (ignoring case where `cs` does).
// Audio files whose names are not valid UTF-8 are left out, and named in
// `skipped` (as shown_name spells them) when it is given.
QStringList scan_id3_folder(const QString& folder, Qt::CaseSensitivity cs = platform_name_case(),
                            QStringList* skipped = nullptr);

// The files that paths stand for, as the tag editor loads them: a folder its
// audio files (scan_id3_folder, with `skipped`), anything else itself, in the
// order given.
QStringList id3_sources(const QStringList& paths, QStringList* skipped = nullptr);

// The files the window opens with when it is started with paths (a desktop
// entry's %F): id3_sources of the paths that exist, as absolute paths.
QStringList id3_start_files(const QStringList& paths);

// The source summary and whether it reads as a finding (TEXT) or as the
// "nothing found" notice (ACCENT).
struct SourceSummary {
    QString text;
    bool found = false;
};
SourceSummary source_summary(const QStringList& files);

// The files that pass the filter, in their given order. The query is the
// lower-cased filter text, blanks kept; a file passes when it occurs in its
// lower-cased file name or in any value of its record. Tags are asked for only
// when the name does not match.
// `search`, when given, supplies the lower-cased values instead of `tags`.
// With a PreparedSource as `tags`, every file is looked at once.
QStringList filter_files(const QStringList& files, const QString& filter, const TagSource& tags,
                         const SearchSource& search = {});

// The lower-cased values of a record, each ended by U+0000, which no value
// holds once read, so a query never matches across two values.
QString search_text(const TagRecord& record);

// A stable sort by the option; Camelot keeps the given order.
QStringList sort_files(const QStringList& files, SortOption option, const TagSource& tags);

// The shown list: filter, then sort.
QStringList shown_files(const QStringList& loaded, const QString& filter, SortOption option, const TagSource& tags,
                        const SearchSource& search = {});

// A number key of the sort: the decimal value with blanks around it allowed
// and a decimal comma read as a point, 0 for anything else.
double sort_number(const QString& text);

// "  name  [m:ss]", the bracket only with a duration.
QString row_text(const QString& path, const QString& duration);

// The text colour of a row by how many of title and artist are present.
enum class RowColour { Complete, Partial, Missing };
RowColour row_colour(const TagRecord& tags);
// The colour as "#RRGGBB": #000000, ACCENT (#1E55BB), #CC2200.
QString row_colour_name(RowColour colour);

// The statistics line over all loaded files; empty with none.
QString stats_text(const QStringList& loaded, const TagSource& tags);

// The Batch & Export page's status line for a loaded list of `count` files.
QString batch_status_text(qsizetype count);

// The row Up (`up`) or Down moves to from `selected`, or from `active` when
// no row is selected (-1), clamped to the rows; -1 when there are none.
int nav_target(int row_count, int selected, int active, bool up);

} // namespace selvane
