#pragma once

#include "audio/tools_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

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
// Every file goes to ffmpeg as an absolute path behind "file:", so a name
// such as "Intro: Theme.mp3" is never taken for a protocol.
namespace ffmpeg_args {
QString file_arg(const QString& path);
QStringList no_tags(const QString& destination);
QStringList probe(const QString& source);
QStringList decode(const QString& source, int rate, int channels);
QStringList encode(int rate, int channels, const QString& bitrate, const QString& destination);
QStringList to_mp3(const QString& source, const QString& bitrate, const QString& destination);
QStringList to_wav(const QString& source, const QString& destination);
QStringList to_flac(const QString& source, const QString& destination);
// Reads the first audio stream's packets without decoding them; the final
// "time=" of the run tells how much audio the file really holds.
QStringList scan(const QString& path);
} // namespace ffmpeg_args

// What ffmpeg's standard error says about a run, read line by line while it
// arrives. Only a bounded amount is kept whatever the tool prints: the first
// write error and the last reported time.
class FfmpegReport {
public:
    void feed(const QByteArray& bytes);
    // Takes the last line that has no line break.
    void finish();
    // ffmpeg 5.1 exits 0 although writing the output failed ("Error writing
    // trailer …", "Error closing file …"): such a line makes the run a failure.
    bool write_failed() const { return !write_error_.isEmpty(); }
    // The system's reason of that write error ("No space left on device").
    QString write_error() const { return write_error_; }
    // Seconds of the last "time=" progress figure, or a negative value.
    double last_time() const { return last_time_; }

private:
    void take_line(const QByteArray& line);

    QByteArray partial_;
    QString write_error_;
    double last_time_ = -1;
};

// Decides whether a file that an ffmpeg run has just written may replace
// anything: nothing when it may. Otherwise the cause to append to the failure
// text (" — Schreibfehler: No space left on device"), or an empty text when a
// non-zero exit status is all there is to say. A run that exits 0 is checked
// further: no write error in its report, and the file read back must hold
// `expected_seconds` of audio, less at most one packet's worth (a negative
// value skips the length).
std::optional<QString> ffmpeg_output_fault(int exit_code, const FfmpegReport& report, const QString& ffmpeg,
                                           const QString& path, double expected_seconds);

QStringList fpcalc_args(const QString& path);

} // namespace selvane
