#include "support/test_support.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <stdexcept>

namespace selvane::test {

namespace {

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvane-test-XXXXXX"));
    return dir;
}

}  // namespace

QString home_dir()
{
    return root().filePath(QStringLiteral("home"));
}

QString make_temp_dir(const QString& name)
{
    const QString path = root().filePath(name + QStringLiteral("-") +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    QDir().mkpath(path);
    return path;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void other_program_writes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    const qint64 mtime_ms = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    QProcess dd;
    dd.start(QStringLiteral("dd"), {QStringLiteral("of=") + path, QStringLiteral("bs=1"), QStringLiteral("seek=%1").arg(offset),
                                    QStringLiteral("conv=notrunc"), QStringLiteral("status=none")});
    if (!dd.waitForStarted())
        throw std::runtime_error("dd cannot run");
    dd.write(bytes);
    dd.closeWriteChannel();
    if (!dd.waitForFinished(30000) || dd.exitCode() != 0)
        throw std::runtime_error("dd failed on " + path.toStdString());
    const QString when = QStringLiteral("@%1.%2").arg(mtime_ms / 1000).arg(mtime_ms % 1000, 3, 10, QLatin1Char('0'));
    if (QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-m"), QStringLiteral("-d"), when, path}) != 0)
        throw std::runtime_error("touch failed on " + path.toStdString());
}

CliRun run_cli(const QStringList& args, const QStringList& extra_env, int timeout_ms)
{
    return run_cli_with_input(args, {}, extra_env, timeout_ms);
}

CliRun run_cli_with_input(const QStringList& args, const QByteArray& input, const QStringList& extra_env,
                          int timeout_ms)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_dir());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_dir() + QStringLiteral("/.cache"));
    for (const QString& kv : extra_env)
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(SELVANE_CLI_PATH), args);
    CliRun run;
    const bool started = proc.waitForStarted();
    if (started) {
        proc.write(input);
        proc.closeWriteChannel();
    }
    if (!started || !proc.waitForFinished(timeout_ms)) {
        proc.kill();
        proc.waitForFinished();
        run.err = QStringLiteral("selvane-cli did not finish");
        return run;
    }
    run.exit_code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    run.out = QString::fromUtf8(proc.readAllStandardOutput());
    run.err = QString::fromUtf8(proc.readAllStandardError());
    return run;
}

}  // namespace selvane::test
