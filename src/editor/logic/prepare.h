#pragma once
// A track made ready for playing out in one pass: one decode gives the tempo
// and key (from its first 90 seconds) and the ReplayGain gain and peak (from
// all of it), and one tag write stores all four. The values are those of
// "analyse all" and ReplayGain run one after the other, which read the file
// twice and write it twice.
#include "audio/analysis_prefs.h"
#include "audio/batch_job.h"
#include "editor/logic/analyse_all.h"

#include <QString>

#include <memory>

namespace selvane {

// "  ✓ a.mp3  (BPM 128, Tonart Am) | +4.23 dB | Peak 0.9886\n"; without a
// tempo or key, ReplayGain's own line.
QString prepare_ok_line(const QString& name, const TempoKeyFound& found, double gain_db, double peak);

// One file: decode once, estimate tempo and key with the choices, measure
// the gain and peak, write what was found with one save and log one line.
// Digital silence and an empty file fail as in ReplayGain, nothing written.
// Never throws.
FileOutcome prepare_file(const QString& path, const QString& ffmpeg, const AnalysisPrefs& prefs, const LogSink& log,
                         WriteTally& tally);

// The operation for run_file_job; the choices are the ones the run started
// with. `ffmpeg` may be empty: then only the files libsndfile opens can be
// measured.
FileOperation prepare_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg, AnalysisPrefs prefs);

// "\nDone — {ok} prepared" and, with errors, ", {n} error(s)", and a line
// break.
QString prepare_summary(const WriteTally& tally);

} // namespace selvane
