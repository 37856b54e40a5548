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
#include <cstdio>

#include <unistd.h>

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

// Starts a normalisation of the long track into `out` and returns once its
// temporary output is there (or after a minute, or when it ended).
void normalise_until_partial(QProcess& cli, const QString& out)
{
    cli.start(QStringLiteral(SELVANE_CLI_PATH), {QStringLiteral("normalize"), QStringLiteral("--out"), out, long_track()});
    cli.waitForStarted();
    QElapsedTimer waited;
    waited.start();
    while (hidden_entries(out).isEmpty() && waited.elapsed() < 60000 && cli.state() == QProcess::Running)
        QThread::msleep(10);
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
        normalise_until_partial(cli, out);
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

TEST(Interrupts, ASignalDuringAnInPlaceRewriteLeavesTheOldOrTheNewFile)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "hard links and signals";
#endif
    // A hard-linked WAV file is rewritten in place from a complete copy;
    // SIGTERM at moments spread over the whole save.
    const QString dir = test::make_temp_dir(QStringLiteral("inplace"));
    const QString path = dir + QStringLiteral("/Ночь – Live «Set» 🎧.wav");
    const QString link = dir + QStringLiteral("/Also here.wav");
    QByteArray old_bytes = "RIFF" + QByteArray(4, '\0') + "WAVE";
    const qint64 data_size = qint64(100) << 20;
    QByteArray data_chunk = "data" + QByteArray::fromRawData("\x00\x00\x40\x06", 4); // 100 MB
    old_bytes += "fmt " + QByteArray::fromRawData("\x10\x00\x00\x00\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 20);
    old_bytes += data_chunk + QByteArray(data_size, '\x11');
    const quint32 riff = quint32(old_bytes.size() - 8);
    old_bytes[4] = char(riff);
    old_bytes[5] = char(riff >> 8);
    old_bytes[6] = char(riff >> 16);
    old_bytes[7] = char(riff >> 24);

    // The new version: what an uninterrupted save writes.
    const auto fresh = [&] {
        QFile::remove(path);
        QFile::remove(link);
        test::write_file(path, old_bytes);
        EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    };
    fresh();
    QElapsedTimer timer;
    timer.start();
    const auto done = test::run_cli({"tags", "set", path, "title=Neu"});
    const qint64 full_ms = timer.elapsed();
    ASSERT_EQ(done.exit_code, 0) << done.out.toStdString() << done.err.toStdString();
    const QByteArray new_bytes = test::read_file(path);
    ASSERT_NE(new_bytes, old_bytes);

    int old_seen = 0;
    int new_seen = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        fresh();
        QProcess cli;
        cli.start(QStringLiteral(SELVANE_CLI_PATH), {QStringLiteral("tags"), QStringLiteral("set"), path,
                                                   QStringLiteral("title=Neu")});
        ASSERT_TRUE(cli.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(full_ms * i / 19));
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        ASSERT_TRUE(cli.waitForFinished(120000));
        const QByteArray now = test::read_file(path);
        EXPECT_TRUE(now == old_bytes || now == new_bytes) << "size " << now.size();
        old_seen += now == old_bytes;
        new_seen += now == new_bytes;
        EXPECT_EQ(test::read_file(link), now);
        // Nothing beside the two names: no copy or temporary file is left.
        EXPECT_EQ(hidden_entries(dir).size(), 2) << hidden_entries(dir).join(' ').toStdString();
    }
    std::printf("old %d, new %d of 20\n", old_seen, new_seen);
}

TEST(Interrupts, AKilledNormalisationLeavesNoToolAndTheNextRunRemovesItsPartialFile)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads /proc";
#endif
    const QString out = test::make_temp_dir(QStringLiteral("killed"));
    QProcess cli;
    normalise_until_partial(cli, out);
    ASSERT_EQ(hidden_entries(out).size(), 1) << "no temporary output appeared";
    ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), SIGKILL), 0);
    ASSERT_TRUE(cli.waitForFinished(30000));
    QThread::msleep(1000);
    // The encoder died with the program.
    EXPECT_TRUE(processes_naming(out).isEmpty()) << processes_naming(out).join('\n').toStdString();
    ASSERT_EQ(hidden_entries(out).size(), 1);

    // The next run into the folder takes the file nobody holds as left behind.
    const QString dir = test::make_temp_dir(QStringLiteral("short"));
    const QString short_track = dir + QStringLiteral("/Kurz – Short.wav");
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=2"),
                  short_track});
    const auto again = test::run_cli({QStringLiteral("normalize"), QStringLiteral("--out"), out, short_track});
    EXPECT_EQ(again.exit_code, 0) << again.out.toStdString() << again.err.toStdString();
    EXPECT_EQ(hidden_entries(out), QStringList{QStringLiteral("Kurz – Short.wav")});
}
