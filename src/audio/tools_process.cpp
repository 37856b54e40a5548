#include "audio/tools_process.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace selvane {

namespace {

// How much may wait in our own buffer for a child's standard input before the
// writer blocks: enough to keep the pipe busy, small enough not to matter.
constexpr qint64 kMaxPendingInput = 1 << 20;

} // namespace

ToolProcess::ToolProcess(const QString& program, const QStringList& args, ToolStreams streams, int timeout_ms)
    : name_(QFileInfo(program).fileName()), timeout_ms_(timeout_ms), proc_(std::make_unique<QProcess>())
{
    proc_->setProcessChannelMode(QProcess::SeparateChannels);
    if (!streams.write_stdin)
        proc_->setStandardInputFile(QProcess::nullDevice());
    if (!streams.read_stdout)
        proc_->setStandardOutputFile(QProcess::nullDevice());
    if (!streams.capture_stderr)
        proc_->setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    proc_->setChildProcessModifier([] {
        // Own process group, so a time-out can kill whatever the tool started.
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        // Dies with the thread that started it, e.g. when the front end is
        // interrupted while a tool runs.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
#endif
    clock_.start();
    proc_->start(program, args, QIODevice::ReadWrite);
    if (!proc_->waitForStarted(-1)) {
        finished_ = true;
        throw ToolError(QStringLiteral("%1 konnte nicht gestartet werden: %2")
                            .arg(name_.isEmpty() ? program : name_, proc_->errorString())
                            .toStdString());
    }
}

ToolProcess::~ToolProcess()
{
    if (!finished_ && proc_->state() != QProcess::NotRunning) {
        kill_group();
        proc_->waitForFinished(-1);
    }
}

int ToolProcess::remaining_ms() const
{
    if (timeout_ms_ < 0)
        return -1;
    return static_cast<int>(std::max<qint64>(0, timeout_ms_ - clock_.elapsed()));
}

void ToolProcess::kill_group()
{
#ifdef Q_OS_UNIX
    const qint64 pid = proc_->processId();
    if (pid > 0 && ::kill(-static_cast<pid_t>(pid), SIGKILL) == 0)
        return;
#endif
    proc_->kill();
}

void ToolProcess::time_out()
{
    kill_group();
    proc_->waitForFinished(-1);
    finished_ = true;
    throw ToolError(QStringLiteral("%1: Zeitüberschreitung nach %2 s")
                        .arg(name_)
                        .arg(QString::number(timeout_ms_ / 1000.0, 'g', 3))
                        .toStdString());
}

QByteArray ToolProcess::read_some(qint64 max_bytes)
{
    for (;;) {
        if (proc_->bytesAvailable() > 0)
            return proc_->read(max_bytes);
        // Qt drains the pipe of a dead child before it reports the exit, so
        // nothing is lost here.
        if (proc_->state() == QProcess::NotRunning)
            return {};
        if (!proc_->waitForReadyRead(remaining_ms()) && proc_->state() != QProcess::NotRunning && remaining_ms() == 0)
            time_out();
    }
}

bool ToolProcess::write(const char* data, qint64 size)
{
    if (proc_->state() != QProcess::Running)
        return false;
    if (proc_->write(data, size) != size)
        return false;
    while (proc_->bytesToWrite() > kMaxPendingInput) {
        if (!proc_->waitForBytesWritten(remaining_ms())) {
            if (proc_->state() == QProcess::Running && remaining_ms() == 0)
                time_out();
            // Exited, or closed its input: nothing more will be read.
            return false;
        }
    }
    return true;
}

void ToolProcess::close_stdin()
{
    proc_->closeWriteChannel();
}

int ToolProcess::wait()
{
    if (!finished_) {
        if (!proc_->waitForFinished(remaining_ms()) && proc_->state() != QProcess::NotRunning)
            time_out();
        finished_ = true;
    }
    return proc_->exitStatus() == QProcess::NormalExit ? proc_->exitCode() : -1;
}

QByteArray ToolProcess::take_stdout()
{
    return proc_->readAllStandardOutput();
}

QByteArray ToolProcess::take_stderr()
{
    return proc_->readAllStandardError();
}

} // namespace selvane
