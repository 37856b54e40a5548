#pragma once

#include "audio/log_sink.h"
#include "audio/loudness.h"

#include <QString>

namespace selvane {

// How one file's processing ended, for callers that count failures (the
// command line's exit status); the log line says the same in words.
enum class FileOutcome {
    Done,    // written, or measured
    Skipped, // silence: nothing written
    Failed,  // a [FEHLER] line was logged
};

// Writes dst_dir / (file name of src) at the target loudness, the sample
// peak held at the ceiling; logs one result line. The copy is written to a
// temporary file beside the destination and moved into place only when
// complete, so a source in dst_dir is replaced only by a finished copy.
// Unexpected errors (unreadable file, meter, write) are thrown.
FileOutcome normalize_audio(const QString& src, const QString& dst_dir, const LogSink& log,
                            double target_lufs = TARGET_LUFS, double max_true_peak = MAX_TRUE_PEAK);

// Gives a copy made from `src`, not yet in place, the source's tags
// (carry_tags_to_copy); when it cannot, logs the failure line and answers
// false, and the copy must not take its place.
bool carry_tags_or_log(const QString& src, const QString& copy, const QString& name, const LogSink& log);

// The path normalize_audio writes for src.
QString normalize_output_path(const QString& src, const QString& dst_dir);

// Measures one file and logs what normalisation would do; writes nothing.
FileOutcome analyse_lufs(const QString& path, const LogSink& log, double target_lufs = TARGET_LUFS,
                         double max_true_peak = MAX_TRUE_PEAK);

} // namespace selvane
