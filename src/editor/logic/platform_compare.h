#pragma once
// How far each file's integrated loudness lies from the loudness targets of
// streaming and download platforms: the measurement per file (streaming),
// the table's texts and the colour rule of its rows.
#include "audio/batch_job.h"

#include <QHash>
#include <QMutex>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace selvane {

struct Platform {
    const char* name;
    double target; // LUFS
};

// The comparison targets, in column order.
inline constexpr std::array<Platform, 6> PLATFORMS{{
    {"Spotify", -14.0},
    {"Apple Music", -16.0},
    {"YouTube", -14.0},
    {"Tidal", -14.0},
    {"Beatport", -8.0},
    {"SoundCloud", -8.0},
}};

// The text colour of a row that meets every target.
inline constexpr const char* COMPARE_OK_COLOUR = "#50D080";

// "Spotify (-14)": the name and the target without decimals.
QString platform_heading(const Platform& platform);

// Column widths that fit `available` pixels: the designed widths when they
// fit, otherwise each column gives up the same share of what it may lose
// (designed − least), and never goes below its least width (the table then
// scrolls). Each pair is (designed, least).
QList<int> fit_column_widths(const QList<std::pair<int, int>>& widths, int available);

// Where a file lies from one target: d = loudness − target.
enum class Verdict {
    Ok,       // −2 ≤ d ≤ 1: "✓"
    TooQuiet, // d < −2: "↑ 7.0 dB"
    TooLoud,  // d > 1: "↓ 1.5 dB"
};
struct PlatformCell {
    QString text;
    Verdict verdict = Verdict::Ok;
};
PlatformCell platform_cell(double loudness, double target);

// A row's colour follows its worst cell.
enum class RowTone {
    None,  // not measured
    Ok,    // every cell "✓": COMPARE_OK_COLOUR
    Quiet, // some too quiet, none too loud: the third accent colour
    Loud,  // some too loud: the accent colour
};

// One row of the table. An unmeasured file (not-a-number loudness) shows
// "—" in the loudness and every platform column and has no colour.
struct CompareRow {
    QString name;
    double loudness = 0;
    QString loudness_text;  // one decimal; "-inf" for digital silence
    QStringList cells;      // one per platform, in PLATFORMS order
    RowTone tone = RowTone::None;
};
CompareRow compare_row(const QString& name, double loudness);
// The tone of a measured row from its cells' verdicts.
RowTone row_tone(const std::vector<Verdict>& verdicts);

// Loudness with one decimal, "-inf"/"inf" for the infinities.
QString loudness_text(double loudness);

// The loudness of each file of a run, filled by the workers that measure
// them side by side and read once all are done.
class CompareResults {
public:
    void keep(const QString& path, double loudness);
    // Not-a-number for a file that was not measured.
    double loudness(const QString& path) const;

private:
    mutable QMutex mutex_;
    QHash<QString, double> by_path_;
};

// One file: measures its integrated loudness (streaming, libsndfile) and
// logs "  a.mp3: -15.0 LUFS", or the failure line and keeps not-a-number.
// Never throws.
FileOutcome compare_measure(const QString& path, const LogSink& log, CompareResults& results);
FileOperation compare_operation(std::shared_ptr<CompareResults> results);

// The rows of a run in the order of `files`.
std::vector<CompareRow> compare_rows(const QStringList& files, const CompareResults& results);

} // namespace selvane
