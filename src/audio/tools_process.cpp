#include "audio/tools_process.h"

#include "core/atomic_file.h"
#include "i18n/catalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <set>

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

std::mutex g_running_mutex;
bool g_stopping = false; // guarded by g_running_mutex; set once, when the program ends
std::set<qint64>& running_children()
{
    static std::set<qint64> pids;
    return pids;
}

void forget_running(qint64 pid)
{
    if (pid <= 0)
        return;
    std::lock_guard lock(g_running_mutex);
    running_children().erase(pid);
}

#ifdef Q_OS_LINUX
// Gone or a zombie: a killed child writes nothing more either way.
bool has_stopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}
#endif

} // namespace

void kill_running_tools()
{
    std::set<qint64> pids;
    {
        std::lock_guard lock(g_running_mutex);
        g_stopping = true;
        pids = running_children();
    }
#ifdef Q_OS_UNIX
    for (const qint64 pid : pids)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
#ifdef Q_OS_LINUX
    for (int i = 0; i < 200; ++i) {
        if (std::all_of(pids.begin(), pids.end(), has_stopped))
            return;
        QThread::msleep(5);
    }
#else
    if (!pids.empty())
        QThread::msleep(100);
#endif
}

void abandon_file_work()
{
    stop_file_writes(kill_running_tools);
}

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
        // The front end may block the signals it waits for; the tool gets
        // the ordinary set.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    });
#endif
    clock_.start();
    bool started = false;
    {
        // Starting and registering are one step under the lock, so a
        // program that is ending either kills this tool or never sees it
        // start.
        std::lock_guard lock(g_running_mutex);
        if (g_stopping) {
            finished_ = true;
            throw ToolError(_(QStringLiteral("log_tool_ending"), {{QStringLiteral("tool"), name_}}).toStdString());
        }
        proc_->start(program, args, QIODevice::ReadWrite);
        started = proc_->waitForStarted(-1);
        pid_ = started ? proc_->processId() : 0;
        if (pid_ > 0)
            running_children().insert(pid_);
    }
    if (!started) {
        finished_ = true;
        throw ToolError(_(QStringLiteral("log_tool_start_failed"),
                          {{QStringLiteral("tool"), name_.isEmpty() ? program : name_},
                           {QStringLiteral("err"), proc_->errorString()}})
                            .toStdString());
    }
}

ToolProcess::~ToolProcess()
{
    if (!finished_ && proc_->state() != QProcess::NotRunning) {
        kill_group();
        proc_->waitForFinished(-1);
    }
    forget_running(pid_);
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
    forget_running(pid_);
    const QString seconds = QString::number(timeout_ms_ / 1000.0, 'g', 3);
    throw ToolError((name_ + QStringLiteral(": ") + _(QStringLiteral("log_timeout_after"), {{QStringLiteral("n"), seconds}}))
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
        forget_running(pid_);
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
