#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace selvane;

namespace {

// Long enough that the encoding pass is still running when the signal comes.
const QString& long_track()
{
    static const QString path = [] {
        const QString p = test::make_temp_dir(QStringLiteral("long")) + QStringLiteral("/Ночной эфир — Live: 10 min.mp3");
        test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=f=440:d=600"), QStringLiteral("-b:a"), QStringLiteral("128k"), p});
        return p;
    }();
    return path;
}

QStringList hidden_entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Processes still running whose command line names `needle`.
QStringList processes_naming(const QString& needle)
{
    QStringList found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray line = cmdline.readAll().replace('\0', ' ');
            if (line.contains(QFile::encodeName(needle)))
                found << QString::fromUtf8(line);
        }
    }
    return found;
}

} // namespace

TEST(Interrupts, ASignalKillsTheToolsRemovesTheTemporaryFileAndSetsTheStatus)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads /proc";
#endif
    const struct {
        int sig;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        const QString out = test::make_temp_dir(QStringLiteral("out"));
        QProcess cli;
        cli.start(QStringLiteral(SELVANE_CLI_PATH), {QStringLiteral("normalize"), QStringLiteral("--out"), out, long_track()});
        ASSERT_TRUE(cli.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (hidden_entries(out).isEmpty() && waited.elapsed() < 60000 && cli.state() == QProcess::Running)
            QThread::msleep(10);
        ASSERT_EQ(hidden_entries(out).size(), 1) << "no temporary output appeared";
        ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), c.sig), 0);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), c.status);
        EXPECT_TRUE(hidden_entries(out).isEmpty()) << hidden_entries(out).join(' ').toStdString();
        EXPECT_TRUE(processes_naming(out).isEmpty()) << processes_naming(out).join('\n').toStdString();
        EXPECT_FALSE(QString::fromUtf8(cli.readAllStandardOutput()).contains(QStringLiteral("[FEHLER]")));
    }
}
