#pragma once

#include "audio/tools_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace selvane {

// The ffmpeg found once at start-up; empty when none was found. It does not
// change while the program runs.
QString FFMPEG();
// Runs `_find_ffmpeg` and stores the result as FFMPEG. Called once at
// start-up, before any worker exists.
void init_FFMPEG();
// Replaces FFMPEG, for start-up code that has its own answer and for tests.
void set_FFMPEG(const QString& path);

// Shown under the normalisation and conversion pages when FFMPEG is empty.
QString _FFMPEG_HINT();

// The first existing ffmpeg in the fixed search order, or an empty text.
QString _find_ffmpeg();
// That search order for a program in `program_dir` (packaged or not) and the
// folders of the search path `path_env`: own places, then the search path,
// then the fixed places.
QStringList ffmpeg_candidates(const QString& program_dir, const QString& path_env);
// The first existing fpcalc: beside the ffmpeg found now, on the search path,
// then the fixed places. Empty when none exists.
QString _find_fpcalc();

struct ToolRunOptions {
    QByteArray stdin_data; // written to the tool's standard input, then closed
    int timeout_ms = -1;   // -1: wait until the tool exits
};

struct ToolResult {
    int exit_code = -1; // -1 also when the tool died of a signal
    QByteArray std_out;
    QByteArray std_err;
    // Captured text in the system's encoding.
    QString out_text() const { return QString::fromLocal8Bit(std_out); }
    QString err_text() const { return QString::fromLocal8Bit(std_err); }
};

// An external program run to its end with everything captured: an argument
// list (never a shell), standard output and error captured whole. Throws
// ToolError when the program cannot start or outlives its time limit; a
// timed-out child is killed and reaped before the call returns. Streaming
// callers use ToolProcess directly.
ToolResult run_tool(const QString& program, const QStringList& args, const ToolRunOptions& options = {});

// The fixed command lines, so every caller runs exactly the same arguments.
namespace ffmpeg_args {
QStringList probe(const QString& source);
QStringList decode(const QString& source, int rate, int channels);
QStringList encode(int rate, int channels, const QString& bitrate, const QString& destination);
QStringList to_mp3(const QString& source, const QString& bitrate, const QString& destination);
QStringList to_wav(const QString& source, const QString& destination);
QStringList to_flac(const QString& source, const QString& destination);
QStringList volume_detect(const QString& path);
} // namespace ffmpeg_args

QStringList fpcalc_args(const QString& path);

} // namespace selvane
