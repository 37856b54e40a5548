#pragma once

#include "audio/analysis_prefs.h"
#include "audio/batch_job.h"
#include "editor/logic/file_list.h"
#include "index/library_index.h"
#include "cli/cli.h"

#include <QHash>

#include <functional>

namespace selvane::cli {

// The PATH arguments of an audio command: a folder stands for the files that
// `scan` finds in it, anything else for itself. The audio files it skips for
// names that are not valid UTF-8 are named on the error stream and set
// *skipped.
using FolderScan = QStringList (*)(const QString& folder, Qt::CaseSensitivity cs, QStringList* skipped);
QStringList expand_sources(const QStringList& paths, FolderScan scan, Io& io, bool* skipped);
// The files of the PATH arguments as the tag editor would list them (a folder
// stands for its audio files); a path that does not exist, and an audio file
// in a folder whose name is not valid UTF-8 (which no path given on reaches),
// is named on the error stream and sets *missing. With `absolute`, files are
// named by their absolute paths.
QStringList editor_files(const QStringList& paths, Io& io, bool* missing, bool absolute = false);
// For commands that answer every argument themselves: a folder stands for
// its audio files as the tag editor loads them, anything else (a missing
// path too) for itself. The folders' files whose names are not valid UTF-8
// go to `skipped` (see scan_id3_folder).
QStringList editor_paths(const QStringList& paths, QStringList* skipped = nullptr);
// Names each of them on the error stream as skipped, and why.
void report_skipped(const QStringList& skipped, Io& io);

// The tags of the files as the read commands see them: through the library
// index, which reads only the files changed since it last saw them (and
// keeps what it read), or every file read when the index is off
// (--no-index) or cannot be opened. A path the index does not hold is read.
TagSource indexed_tags(const QStringList& files);
// The same with what the index keeps beyond the record (the cover's size
// and type); empty when the index is off.
QHash<QString, IndexedFile> indexed_files(const QStringList& files);

// Reads "--name VALUE"/"--name=VALUE" options and positional paths; "--" ends
// the options.
struct ParsedArgs {
    QHash<QString, QString> options;
    QStringList paths;
};
ParsedArgs parse_args(const QStringList& args, const QStringList& known_options);

// The --target and --ceiling options (defaults -14.0 and -1.0), read as the
// normalisation page reads its fields; a value that does not parse or lies
// outside the accepted range is a usage error.
struct Levels {
    double target = 0;
    double ceiling = 0;
};
Levels level_options(const ParsedArgs& parsed);

// The options of the commands that estimate tempo and key, and the stored
// choices with each replaced by its option where one is given; an unknown
// notation or range is a usage error.
QStringList ANALYSIS_OPTIONS();
AnalysisPrefs analysis_options(const ParsedArgs& parsed);

// Creates the destination folder (with its parents) and returns its absolute
// path; empty after telling why on the error stream.
QString prepare_destination(const QString& dir, Io& io);

// One file's work, reporting to the job's log.
using CliOperation = std::function<FileOutcome(const QString& path, const LogSink& log)>;

// Runs a job as the application's log shows it, on standard output: header,
// the counter and line of each file, footer (made from the number of files
// that failed, see job_footer). Exit status 1 when any file failed.
// `output` names the file a writing job writes for each file (see
// run_file_job); files may be processed side by side.
int run_job(Io& io, const QStringList& files, const QString& header, const std::function<QString(int failed)>& footer,
            const CliOperation& process, const OutputPath& output = {});

} // namespace selvane::cli
