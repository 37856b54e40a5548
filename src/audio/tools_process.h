#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QProcess;

namespace selvane {

// A tool that could not be started or outlived its time limit.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// Which of the child's standard streams the caller uses. A stream that is not
// used is connected to the null device, so nothing piles up unread in memory
// and the child never blocks on a full pipe nobody drains.
struct ToolStreams {
    bool write_stdin = false;
    bool read_stdout = false;
    bool capture_stderr = false;
};

// One running external program, started with an argument list (never a
// shell). It is built for streaming: the caller reads standard output and
// writes standard input in pieces while the child runs, so memory does not
// grow with the amount of data that passes through.
//
// The child runs in a process group of its own; a time-out or an abandoned
// process kills the whole group and reaps the child before returning, so no
// zombie and no orphaned grandchild stays behind.
class ToolProcess {
public:
    // Starts the program; throws ToolError when it cannot be started.
    // timeout_ms < 0: no time limit.
    ToolProcess(const QString& program, const QStringList& args, ToolStreams streams, int timeout_ms = -1);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Up to max_bytes of standard output, waiting until some arrive; an empty
    // result means the output has ended.
    QByteArray read_some(qint64 max_bytes);
    // Hands bytes to standard input; waits while more than a small amount is
    // still pending, so the child's pace limits the caller's. Returns false
    // once the child no longer reads (it exited or closed its input).
    bool write(const char* data, qint64 size);
    // Ends standard input after everything pending was written.
    void close_stdin();
    // Waits for the exit. The exit code, or -1 when the child died of a
    // signal: callers treat both as "did not succeed".
    int wait();
    // What was collected so far and not yet read: all of it after wait().
    QByteArray take_stdout();
    QByteArray take_stderr(); // only with capture_stderr

private:
    int remaining_ms() const;
    [[noreturn]] void time_out();
    void kill_group();

    QString name_;
    int timeout_ms_;
    QElapsedTimer clock_;
    std::unique_ptr<QProcess> proc_;
    qint64 pid_ = 0;
    bool finished_ = false;
};

// Kills every external program that is running now, with whatever it
// started, for a program that is about to end; no program starts after it.
void kill_running_tools();

// What a program that must end now (interrupted, or its window closed while
// workers run) does about files: no temporary file is made or committed from
// here on, the running tools are killed so they write no more, and every
// unfinished temporary file is removed. The targets stay as they were.
void abandon_file_work();

} // namespace selvane
