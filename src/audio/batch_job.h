#pragma once

#include "audio/log_sink.h"
#include "audio/normalize.h"

#include <QStringList>

#include <functional>

namespace selvane {

// One file's processing; it reports through the sink it is given, which
// belongs to that file alone.
using FileOperation = std::function<FileOutcome(const QString& path, const LogSink& log)>;

// The paths a file's processing reads or writes (its source, its output).
// Files that share one are processed one after the other, in list order, so
// running files side by side never changes what a file reads or which copy
// ends up at an output path.
using TouchedPaths = std::function<QStringList(const QString& path)>;

// The one file a job writes for a source file.
using OutputPath = std::function<QString(const QString& path)>;

struct FileJobOptions {
    // Files processed side by side; 0 means one per processor core (at most
    // four). 1 processes strictly one file after the other.
    int workers = 0;
    // Default: the file itself, and its output when `output` is set.
    TouchedPaths touched;
    // For jobs that write: a file whose output this run has already written
    // from an earlier file (same path, compared as the file system does) is
    // not processed; it gets a failure line naming that file instead, so two
    // sources never silently end up as one output.
    OutputPath output;
};

int default_job_workers();

// The end of a job's log: `done` (the catalogue's "Done — {n} file(s) …",
// counting the files that succeeded) and, when files failed,
// ", {n} error(s)" — a failed file is never counted as done.
QString job_footer(const QString& done, int failed);

// The per-file loop of a normalisation, analysis or conversion job: for each
// file the counter "[i/n] ", then the operation's own lines; an error that the
// operation raises becomes the catalogue's `log_error_file` line and the job
// goes on. Several files may be processed at once, but the log receives each
// file's lines together and in list order (the first unfinished file's lines
// as they come), and `progress` (optional) gets 1, 2, … n in order, each
// after that file's lines. Returns how many files failed (raised, logged a
// failure, or clashed on their output). The operation must be safe to call
// from several threads.
int run_file_job(const QStringList& files, const FileOperation& process, const LogSink& log,
                 const std::function<void(int)>& progress = {}, const FileJobOptions& options = {});

} // namespace selvane
