#include "support/audio_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"
#include "core/region_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <sndfile.h>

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
    // A hard-linked WAV file is rewritten in place from a complete copy (its
    // tag chunk, before the audio, has no room for the new title); SIGTERM
    // at moments spread over the whole save.
    const QString dir = test::make_temp_dir(QStringLiteral("inplace"));
    const QString path = dir + QStringLiteral("/Ночь – Live «Set» 🎧.wav");
    const QString link = dir + QStringLiteral("/Also here.wav");
    QByteArray old_bytes = "RIFF" + QByteArray(4, '\0') + "WAVE";
    const qint64 data_size = qint64(100) << 20;
    QByteArray data_chunk = "data" + QByteArray::fromRawData("\x00\x00\x40\x06", 4); // 100 MB
    old_bytes += "fmt " + QByteArray::fromRawData("\x10\x00\x00\x00\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 20);
    const QByteArray small_tag = _build_id3v2({{QStringLiteral("title"), QStringLiteral("Alt")}});
    old_bytes += "id3 " + QByteArray(1, char(small_tag.size())) + QByteArray(3, '\0') + small_tag;
    if (small_tag.size() % 2)
        old_bytes += '\0';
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
    const auto done = test::run_cli({"tags", "set", path, "title=Ein neuer Titel"});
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
                                                   QStringLiteral("title=Ein neuer Titel")});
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

TEST(Interrupts, AKillAtAnyMomentOfAnInPlaceTagWriteLeavesTheOldOrTheNewFileOnceOpened)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "signals";
#endif
    // Tags holding a 3 MB cover with room to spare: every save goes in place
    // and takes a while. SIGKILL at random moments; the next open restores.
    const QString dir = test::make_temp_dir(QStringLiteral("killed-in-place"));
    const auto image = [](char seed) {
        QByteArray data = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3 << 20, Qt::Uninitialized);
        for (qsizetype i = 4; i < data.size(); ++i)
            data[i] = char(seed + i * 13 + i / 4093);
        return data;
    };
    const QString cover_b = dir + QStringLiteral("/cover B.jpg");
    test::write_file(cover_b, image('b'));
    QRandomGenerator random(20261215);
    for (const char* name : {"Ночь – «Edit» 🎧.mp3", "Ночь – «Edit» 🎧.wav"}) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
        if (_is_mp3(path))
            test::write_file(path, test::mp3_audio(4000));
        else
            test::write_sound(path, test::sine(20.0, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_TRUE(save_tags(path, {{QStringLiteral("title"), QStringLiteral("Alt")}, {QStringLiteral("genre"), QStringLiteral("House")}},
                              image('a'))
                        .saved());
        const QByteArray old_bytes = test::read_file(path);
        QElapsedTimer timer;
        timer.start();
        const auto done = test::run_cli({"tags", "set", path, "genre=Techno", "--cover", cover_b});
        const qint64 full_ms = timer.elapsed();
        ASSERT_EQ(done.exit_code, 0) << done.out.toStdString() << done.err.toStdString();
        const QByteArray new_bytes = test::read_file(path);
        ASSERT_EQ(new_bytes.size(), old_bytes.size()); // written in place
        ASSERT_NE(new_bytes, old_bytes);

        int old_seen = 0;
        int new_seen = 0;
        for (int i = 0; i < 100; ++i) {
            SCOPED_TRACE(i);
            test::write_file(path, old_bytes);
            QProcess cli;
            cli.start(QStringLiteral(SELVANE_CLI_PATH),
                      {QStringLiteral("tags"), QStringLiteral("set"), path, QStringLiteral("genre=Techno"),
                       QStringLiteral("--cover"), cover_b});
            ASSERT_TRUE(cli.waitForStarted());
            QThread::usleep(static_cast<unsigned long>(random.bounded(int(full_ms * 1200) + 1)));
            ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
            ASSERT_TRUE(cli.waitForFinished(60000));
            // What any reader of the program does first.
            read_tags(path);
            const QByteArray now = test::read_file(path);
            EXPECT_TRUE(now == old_bytes || now == new_bytes) << "size " << now.size();
            old_seen += now == old_bytes;
            new_seen += now == new_bytes;
            EXPECT_FALSE(QFile::exists(_journal_path(path)));
        }
        std::printf("%s: old %d, new %d of 100 (a save takes %lld ms)\n", name, old_seen, new_seen,
                    static_cast<long long>(full_ms));
    }
}
