#pragma once
// ReplayGain track values for every listed file: the loudness measured by
// streaming the file through libsndfile, the gain to the reference, the peak
// from ffmpeg's volume detection, written into the file's tags.
#include "audio/batch_job.h"
#include "editor/logic/analyse_all.h"

#include <QString>

#include <memory>
#include <optional>

namespace selvane {

// The ReplayGain reference loudness, LUFS.
inline constexpr double RG_REF = -18.0;
// How long one volume detection may run.
inline constexpr int RG_PEAK_TIMEOUT_MS = 30000;

// The `rg_gain` text: two decimals, "+" for 0 and more, then " dB"
// ("+4.23 dB", "-2.10 dB", "+0.00 dB").
QString rg_gain_text(double gain_db);
// The `rg_peak` text: a linear amplitude with six decimals ("0.988553").
QString rg_peak_text(double peak);
// Rounded to six decimals.
double round_peak(double peak);

// Integrated loudness (BS.1770) of every frame of the file, read block by
// block, so memory stays flat however long the file is. Minus infinity for
// digital silence. Throws std::runtime_error with the reader's message when
// libsndfile cannot read the file, and "Leere Datei" when it has no frames.
double file_loudness(const QString& path);

// The peak that ffmpeg's volume detection reports in `diagnostics` (its
// standard error): from the first line holding "max_volume", 10^(P/20)
// rounded to six decimals; 0.0 when no line holds it; nothing when the
// number cannot be read.
std::optional<double> peak_from_volume_detect(const QString& diagnostics);

// The track peak: the volume detection run with `ffmpeg` under the time
// limit, or, when there is no ffmpeg, it does not finish in time or its
// number cannot be read, min(1, 10^((loudness + gain)/20)) rounded, which is
// 0.125893.
double track_peak(const QString& ffmpeg, const QString& path, double loudness, double gain_db,
                  int timeout_ms = RG_PEAK_TIMEOUT_MS);

// "  ✓ a.mp3: +4.23 dB | Peak 0.9886\n".
QString replaygain_ok_line(const QString& name, double gain_db, double peak);

// One file: measure, compute, write `rg_gain` and `rg_peak` (cover and
// other fields kept) and log one line. Digital silence has no gain: nothing
// is written and it counts as an error. Never throws.
FileOutcome replaygain_file(const QString& path, const QString& ffmpeg, const LogSink& log, WriteTally& tally);

// The operation for run_file_job; `ffmpeg` may be empty.
FileOperation replaygain_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg);

// "\nDone — {ok} file(s)", with errors ", {n} error(s)", and a line break.
QString replaygain_summary(const WriteTally& tally);

} // namespace selvane
