#pragma once
// ReplayGain track values for every listed file: one decoded pass, routed
// as normalisation routes files (lossless in-process through libsndfile, the
// rest through ffmpeg as floats), gives the loudness, hence the gain to the
// reference, and the sample peak; both are written into the file's tags.
#include "audio/batch_job.h"
#include "audio/measure.h"
#include "editor/logic/analyse_all.h"

#include <QString>

#include <memory>

namespace selvane {

// The ReplayGain reference loudness, LUFS.
inline constexpr double RG_REF = -18.0;

// The `rg_gain` text: two decimals, "+" for 0 and more, then " dB"
// ("+4.23 dB", "-2.10 dB", "+0.00 dB").
QString rg_gain_text(double gain_db);
// The `rg_peak` text: a linear amplitude with six decimals ("0.988553",
// "1.080000" for a decode that overshoots full scale).
QString rg_peak_text(double peak);

// Integrated loudness (BS.1770) of every frame of the file as libsndfile
// reads it, block by block, so memory stays flat however long the file is.
// Minus infinity for digital silence. Throws std::runtime_error with the
// reader's message when libsndfile cannot read the file, and "Leere Datei"
// when it has no frames.
double file_loudness(const QString& path);

// The track's loudness and sample peak from one decoded pass (measure_track:
// in-process for every file libsndfile opens, MP3 included), block by block: the peak is the largest absolute sample as decoded, in
// double precision from libsndfile or ffmpeg's 32-bit floats, so it exceeds
// 1.0 where the decoded signal overshoots. Throws std::runtime_error with the
// reason when the file cannot be decoded (DecodeError "ffmpeg nicht
// gefunden" for a lossy file without `ffmpeg`), and "Leere Datei" when it has
// no frames.
Measurement track_levels(const QString& path, const QString& ffmpeg);

// The gain to the reference and the peak of a measured track. Throws
// "Leere Datei" when it has no frames, and the silence reason when no block
// passes the gates: the gain would be infinite, and any finite stand-in would
// be a made-up value in the tag.
struct ReplayGainValues {
    double gain_db = 0;
    double peak = 0;
};
ReplayGainValues replaygain_values(const Measurement& levels);
// `rg_gain` and `rg_peak` as written.
TagRecord replaygain_fields(const ReplayGainValues& values);

// "  ✓ a.mp3: +4.23 dB | Peak 0.9886\n".
QString replaygain_ok_line(const QString& name, double gain_db, double peak);

// One file: measure, compute, write `rg_gain` and `rg_peak` (cover and
// other fields kept) and log one line. Digital silence has no gain: nothing
// is written and it counts as an error. Never throws.
FileOutcome replaygain_file(const QString& path, const QString& ffmpeg, const LogSink& log, WriteTally& tally);

// The operation for run_file_job; `ffmpeg` may be empty, and then only the
// files read in-process can be measured.
FileOperation replaygain_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg);

// "\nDone — {ok} file(s)", with errors ", {n} error(s)", and a line break.
QString replaygain_summary(const WriteTally& tally);

} // namespace selvane
