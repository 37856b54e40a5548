#pragma once
// The File Info table as data: the technical cells of each listed file, the
// column titles, the sort keys and the sort state that survives refreshes.
// libsndfile answers first; TagLib reads what libsndfile cannot open and
// supplies the bit rate; an MP3's playing time and bit rate come from its own
// frames (tags/mp3_duration).
#include "editor/logic/file_list.h"
#include "index/library_index.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace selvane {

inline constexpr int INFO_COLUMNS = 10;
enum InfoColumn {
    InfoFilename,
    InfoFormat,
    InfoSampleRate,
    InfoBitDepth,
    InfoChannels,
    InfoDuration,
    InfoSize,
    InfoBpm,
    InfoKey,
    InfoKbps,
};

// The plain column titles in the current language ("BPM" and "kbps" fixed).
QStringList info_column_titles();

using InfoCells = std::array<QString, INFO_COLUMNS>;

// The columns that come from the audio, which a save of the tags leaves as
// they are: format, sample rate, bit depth, channels, duration, kbps.
inline constexpr std::array<int, 6> AUDIO_COLUMNS{InfoFormat, InfoSampleRate, InfoBitDepth,
                                                  InfoChannels, InfoDuration, InfoKbps};
// Those cells of one file, in that order (libsndfile first, TagLib for what
// it cannot open and for the bit rate, an MP3's frames for its time and
// rate; the sample rate exactly, "44.1 kHz"); what the library index keeps.
QStringList info_audio_cells(const QString& path);
// The ten cells from the audio cells, the tag record and the size in bytes
// (-1: the file is gone).
InfoCells info_cells_of(const QString& path, const QStringList& audio, const TagRecord& record, qint64 size);
// The ten cells of one file; tags (BPM, key) from `tags`.
InfoCells info_cells(const QString& path, const TagSource& tags);

// "900 B" (below 1 KB the bytes, the unit in the interface language), "980 KB",
// "1.0 MB" (whole KB below 1024 KB, else MB with one decimal).
QString size_text(qint64 bytes);

// The sort key of a cell: group 0 for numbers (or the text of a text
// column), group 1 for a numeric column's cell that is no number (ordered by
// its lower-cased text after all numbers), group 2 for "—" or empty.
struct InfoSortKey {
    int group = 0;
    double number = 0;
    QString text;
    bool operator<(const InfoSortKey& o) const;
};
InfoSortKey info_sort_key(int column, const QString& cell);

struct InfoRow {
    QString path;
    InfoCells cells;
};

// The table's rows and its sort state, which lives for the whole run.
class InfoTable {
public:
    // Rebuilds the rows from the list, in list order, then sorts again by the
    // stored column and direction. The files are read side by side, so `tags`
    // is called from several threads at once. With `index`, the audio cells
    // come from the library index where it holds them fresh, and only the
    // other files are opened. Without `read_files` (a load whose new and
    // changed files are still being read elsewhere), no file is opened and
    // no tag read: the index's entries as they are, blanks for the rest.
    void refresh(const QStringList& files, const TagSource& tags, LibraryIndex* index = nullptr,
                 bool read_files = true);
    // A heading click (toggle): the same column flips, another starts
    // ascending. Without toggle the stored direction stays.
    void sort(int column, bool toggle = true);

    const std::vector<InfoRow>& rows() const { return rows_; }
    std::optional<int> sort_column() const { return sort_col_; }
    bool descending() const { return sort_rev_; }
    // The headings: the sorted column's title followed by " ▲" or " ▼".
    QStringList headings() const;
    // The status line: the hint before the first refresh, then the count.
    QString status() const;

private:
    std::vector<InfoRow> rows_;
    std::optional<int> sort_col_;
    bool sort_rev_ = false;
    bool refreshed_ = false;
};

} // namespace selvane
