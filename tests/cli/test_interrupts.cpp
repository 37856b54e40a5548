#include "support/audio_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"
#include "core/region_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

namespace {

// Runs selvane-cli under strace, which kills it with SIGKILL at the system
// calls `filter` picks (e.g. the first unlink of one path), with the
// environment run_cli gives it. False when strace cannot run here.
bool run_cli_killed_at(const QStringList& filter, const QStringList& args)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir::homePath());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir::homePath() + QStringLiteral("/.cache"));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral("strace"),
               QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")} +
                   filter + QStringList{QStringLiteral("--"), QStringLiteral(SELVANE_CLI_PATH)} + args);
    if (!proc.waitForStarted() || !proc.waitForFinished(120000))
        return false;
    return !proc.readAllStandardError().contains("PTRACE");
}

// Another tagger replaces `from` by `to` (the same length) in the file.
void other_tagger_replaces(const QString& path, const QByteArray& from, const QByteArray& to)
{
    ASSERT_EQ(from.size(), to.size());
    const qsizetype at = test::read_file(path).indexOf(from);
    ASSERT_GE(at, 0);
    test::other_program_writes(path, at, to);
}

// A new folder with the folders A and B in it, for one file with a name in
// each.
QString folder_with_a_and_b(const QString& name)
{
    const QString root = test::make_temp_dir(name);
    QDir(root).mkpath(QStringLiteral("A"));
    QDir(root).mkpath(QStringLiteral("B"));
    return root;
}

QString show(const QString& path)
{
    return test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), path}).out;
}

} // namespace

TEST(Interrupts, AJournalLeftByAKilledSaveNeverUndoesALaterEditByAnotherProgram)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "strace";
#endif
    const QString dir = test::make_temp_dir(QStringLiteral("journal-then-tagger"));
    const QString path = dir + QStringLiteral("/Ёлка – «Edit»: 🎧.mp3");
    test::write_file(path, test::mp3_audio(2000));
    ASSERT_TRUE(save_tags(path, {{QStringLiteral("title"), QStringLiteral("Erster Titel")},
                                 {QStringLiteral("genre"), QStringLiteral("House")}},
                          std::nullopt)
                    .saved());
    // Killed once the new tag is on disk, as it removes its journal.
    if (!run_cli_killed_at({QStringLiteral("-P"), _journal_path(path), QStringLiteral("-e"),
                            QStringLiteral("inject=unlink,unlinkat:signal=KILL")},
                           {QStringLiteral("tags"), QStringLiteral("set"), path, QStringLiteral("genre=Techno")}))
        GTEST_SKIP() << "strace cannot trace here";
    ASSERT_TRUE(QFile::exists(_journal_path(path)));
    other_tagger_replaces(path, "Erster Titel", "Anderer Edit");
    const QByteArray theirs = test::read_file(path);

    const auto shown = test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), path});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Anderer Edit")) && shown.out.contains(QStringLiteral("Techno")))
        << shown.out.toStdString();
    EXPECT_TRUE(shown.err.contains(recovery_text(path, Recovery::LeftAsIs))) << shown.err.toStdString();
    EXPECT_TRUE(test::read_file(path) == theirs);
    EXPECT_EQ(hidden_entries(dir).size(), 1);
}

TEST(Interrupts, AKilledSaveThroughOneNameIsMendedBeforeASaveThroughAnother)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "strace";
#endif
    const QString root = folder_with_a_and_b(QStringLiteral("two names"));
    const QString a = root + QStringLiteral("/A/track.mp3");
    const QString b = root + QStringLiteral("/B/track.mp3");
    const QByteArray audio = test::mp3_audio(2000);
    test::write_file(a, audio);
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    // Two covers of one size: the new tag fits the old one's room, and its
    // bytes differ from the old ones throughout.
    const auto image = [](char seed) { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100000, seed); };
    const QString cover_b = root + QStringLiteral("/cover B.jpg");
    test::write_file(cover_b, image('b'));
    ASSERT_TRUE(save_tags(a, {{QStringLiteral("title"), QStringLiteral("Alt")}, {QStringLiteral("genre"), QStringLiteral("House")}},
                          image('a'))
                    .saved());
    // Killed between the two halves of the tag's bytes: the file is torn.
    if (!run_cli_killed_at({QStringLiteral("-P"), a, QStringLiteral("-e"), QStringLiteral("trace=write,pwrite64"),
                            QStringLiteral("-e"), QStringLiteral("inject=write,pwrite64:signal=KILL:when=2")},
                           {QStringLiteral("tags"), QStringLiteral("set"), a, QStringLiteral("genre=Tech House Minimal"),
                            QStringLiteral("--cover"), cover_b}))
        GTEST_SKIP() << "strace cannot trace here";
    ASSERT_FALSE(QFile::exists(_journal_path(a)));
    ASSERT_TRUE(QFile::exists(_homed_journal_path(a).value_or(QString())));

    const auto saved = test::run_cli({QStringLiteral("tags"), QStringLiteral("set"), b, QStringLiteral("title=Neu")});
    EXPECT_EQ(saved.exit_code, 0) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains(recovery_text(b, Recovery::Undone))) << saved.err.toStdString();
    const QString shown = show(a);
    EXPECT_TRUE(shown.contains(QStringLiteral("Neu")) && shown.contains(QStringLiteral("House")) &&
                !shown.contains(QStringLiteral("Minimal")))
        << shown.toStdString();
    EXPECT_TRUE(read_cover(a) == image('a'));
    EXPECT_TRUE(test::read_file(a).endsWith(audio));
    EXPECT_FALSE(QFile::exists(_homed_journal_path(a).value_or(QString())));
}

TEST(Interrupts, ASaveKilledBetweenTheTagAndTheId3v1TagLeavesTheFileWhollyOldOrWhollyNew)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "strace";
#endif
    const QString dir = test::make_temp_dir(QStringLiteral("id3v1 killed"));
    const QString path = dir + QStringLiteral("/Darude – Sandstorm (v1.1) 🎧.mp3");
    // A tag with room at the start and an ID3v1.1 tag at the end: one save
    // writes both in place, as two ranges of one journal.
    const QByteArray v1 = "TAG" + QByteArray("Sandstorm").leftJustified(30, '\0') +
                          QByteArray("Darude").leftJustified(30, '\0') + QByteArray(30, '\0') + "1999" +
                          QByteArray(28, '\0') + '\0' + char(5) + char(35);
    const QByteArray old_bytes =
        test::id3_tag(3, test::id3_frame("TIT2", test::bytes("\x00Sandstorm")) + QByteArray(2000, '\0')) +
        test::mp3_audio(200) + v1;
    const QStringList args{QStringLiteral("tags"), QStringLiteral("set"), path,
                           QStringLiteral("title=Sandstorm (Extended Mix)"), QStringLiteral("genre=Techno")};
    test::write_file(path, old_bytes);
    const auto done = test::run_cli(args);
    ASSERT_EQ(done.exit_code, 0) << done.err.toStdString();
    const QByteArray new_bytes = test::read_file(path);
    ASSERT_EQ(new_bytes.size(), old_bytes.size());
    ASSERT_TRUE(new_bytes.left(2000) != old_bytes.left(2000));
    ASSERT_TRUE(new_bytes.right(128) != old_bytes.right(128));

    // Where the kill comes, and what the next open finds.
    struct Point {
        const char* name;
        QStringList filter;
        bool torn;
        const QByteArray& after;
    };
    const auto writes_to_file = [&](int n) {
        return QStringList{QStringLiteral("-P"), path, QStringLiteral("-e"), QStringLiteral("trace=write,pwrite64"),
                           QStringLiteral("-e"), QStringLiteral("inject=write,pwrite64:signal=KILL:when=%1").arg(n)};
    };
    const std::vector<Point> points{
        {"within the tag", writes_to_file(2), true, old_bytes},
        {"between the tag and the ID3v1 tag", writes_to_file(3), true, old_bytes},
        {"as the journal goes", {QStringLiteral("-P"), _journal_path(path), QStringLiteral("-e"),
                                 QStringLiteral("inject=unlink,unlinkat:signal=KILL")}, false, new_bytes},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        test::write_file(path, old_bytes);
        if (!run_cli_killed_at(p.filter, args))
            GTEST_SKIP() << "strace cannot trace here";
        ASSERT_TRUE(QFile::exists(_journal_path(path)));
        const QByteArray killed = test::read_file(path);
        if (p.torn) {
            // The tag written (wholly or in part), the ID3v1 tag not yet.
            EXPECT_TRUE(killed != old_bytes && killed != new_bytes);
            EXPECT_TRUE(killed.right(128) == old_bytes.right(128));
        }
        const auto shown = test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), path});
        EXPECT_EQ(shown.exit_code, 0);
        if (p.torn) {
            EXPECT_TRUE(shown.err.contains(recovery_text(path, Recovery::Undone))) << shown.err.toStdString();
        }
        EXPECT_TRUE(test::read_file(path) == p.after);
        EXPECT_FALSE(QFile::exists(_journal_path(path)));
    }
}

TEST(Interrupts, AWholeRewriteOfALinkedFileKilledMidwayIsFinishedAtTheNextOpenAndItsCopyNeverListed)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "strace";
#endif
    const QString root = folder_with_a_and_b(QStringLiteral("rewrite killed"));
    const QString a = root + QStringLiteral("/A/Ночь – «Set» 🎧.mp3");
    const QString b = root + QStringLiteral("/B/same track.mp3");
    const QString cover = root + QStringLiteral("/cover.jpg");
    test::write_file(cover, QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300000, 'c'));
    const QByteArray audio = test::mp3_audio(12000); // about 5 MB
    const QStringList save_args{QStringLiteral("tags"), QStringLiteral("set"), a, QStringLiteral("genre=Techno"),
                                QStringLiteral("--cover"), cover};
    const auto fresh = [&] {
        QFile::remove(a);
        QFile::remove(b);
        test::write_file(a, audio);
        EXPECT_TRUE(save_tags(a, {{QStringLiteral("title"), QStringLiteral("Alt")}}, std::nullopt).saved());
        EXPECT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    };
    // What an uninterrupted save makes of it.
    fresh();
    const auto done = test::run_cli(save_args);
    ASSERT_EQ(done.exit_code, 0) << done.err.toStdString();
    const QByteArray new_bytes = test::read_file(a);

    fresh();
    const QByteArray old_bytes = test::read_file(a);
    // Killed at its third write of a block into the file.
    if (!run_cli_killed_at({QStringLiteral("-P"), a, QStringLiteral("-e"), QStringLiteral("trace=write"),
                            QStringLiteral("-e"), QStringLiteral("inject=write:signal=KILL:when=3")},
                           save_args))
        GTEST_SKIP() << "strace cannot trace here";
    const QByteArray torn = test::read_file(b);
    ASSERT_TRUE(torn != old_bytes && torn != new_bytes);

    // Listed through the folder with the copy beside it: one track, whole.
    const auto listed = test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), root + QStringLiteral("/A")});
    EXPECT_EQ(listed.out.count(QStringLiteral("Techno")), 1) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains(QStringLiteral(".copy-"))) << listed.out.toStdString();
    EXPECT_TRUE(test::read_file(b) == new_bytes);
    EXPECT_EQ(hidden_entries(root + QStringLiteral("/A")), QStringList{QFileInfo(a).fileName()});
    EXPECT_TRUE(QDir(QDir::homePath() + QStringLiteral("/.local/share/selvane/journals")).isEmpty());
}

namespace {

// A save of selvane-cli killed at random moments, then maybe an edit by
// another program, then the next open (through `open_as`, another name of
// the file where it has one). The file must then hold the old version, the
// new one, or what the other program made of it: never a mix.
struct KillRounds {
    QString dir;
    QString path;
    QString open_as;
    QStringList args;
    QByteArray old_bytes;
    int rounds = 20;
    int signal = SIGKILL;
};

void kill_at_random_moments(const KillRounds& k, QRandomGenerator& random)
{
    const QString name = QFileInfo(k.path).fileName();
    test::write_file(k.path, k.old_bytes);
    QElapsedTimer timer;
    timer.start();
    const auto done = test::run_cli(k.args);
    const qint64 full_ms = timer.elapsed();
    ASSERT_EQ(done.exit_code, 0) << done.out.toStdString() << done.err.toStdString();
    const QByteArray new_bytes = test::read_file(k.path);
    ASSERT_NE(new_bytes, k.old_bytes);
    // The bytes the save changes, and a place well away from them.
    qsizetype first = 0;
    while (first < k.old_bytes.size() && k.old_bytes[first] == new_bytes[first])
        ++first;
    const qint64 away = first > 8192 ? 64 : qMin(k.old_bytes.size(), new_bytes.size()) - 64;
    const QByteArray edit = "EDITED BY ANOTHER PROGRAM";

    for (int i = 0; i < k.rounds; ++i) {
        SCOPED_TRACE(i);
        test::write_file(k.path, k.old_bytes);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir::homePath() + QStringLiteral("/.cache"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(SELVANE_CLI_PATH), k.args);
        ASSERT_TRUE(cli.waitForStarted());
        QThread::usleep(static_cast<unsigned long>(random.bounded(int(full_ms * 1200) + 1)));
        ::kill(static_cast<pid_t>(cli.processId()), k.signal);
        ASSERT_TRUE(cli.waitForFinished(120000));
        // 0: nobody else; 1: an edit far from the tag; 2: an edit inside it.
        const int mode = i % 3;
        if (mode == 1)
            test::other_program_writes(k.path, away, edit);
        else if (mode == 2)
            test::other_program_writes(k.path, first + 4, edit);
        const QByteArray after_edit = test::read_file(k.path);
        read_tags(k.open_as);
        const QByteArray now = test::read_file(k.path);
        const auto edited = [&](QByteArray bytes) { return bytes.replace(away, edit.size(), edit); };
        if (mode == 0)
            EXPECT_TRUE(now == k.old_bytes || now == new_bytes) << "size " << now.size();
        else if (mode == 1)
            // Undone or finished with the edit kept, or, where the edit lies
            // in what the journal covers (a whole rewrite), left as it is.
            EXPECT_TRUE(now == edited(k.old_bytes) || now == edited(new_bytes) || now == after_edit)
                << "size " << now.size();
        else
            EXPECT_TRUE(now == after_edit) << "size " << now.size();
        // Only the track is listed; what a killed run left is not.
        const auto listed = test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), k.dir});
        EXPECT_EQ(listed.out.count(QStringLiteral("\"path\"")), 1 + (k.open_as != k.path)) << listed.out.toStdString();
        EXPECT_FALSE(QFile::exists(_journal_path(k.path)));
        EXPECT_TRUE(QDir(QDir::homePath() + QStringLiteral("/.local/share/selvane/journals"))
                        .entryList(QStringList{QStringLiteral("*.journal")}, QDir::Files)
                        .isEmpty());
    }
    std::printf("%s (%s, signal %d): a save takes %lld ms\n", qPrintable(name), qPrintable(k.args.first()), k.signal,
                static_cast<long long>(full_ms));
}

} // namespace

TEST(Interrupts, KilledRewritesOfLinkedFilesAndPreparesThenAnotherProgramLeaveNoMix)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "signals";
#endif
    QRandomGenerator random(20261218);
    const QString dir = test::make_temp_dir(QStringLiteral("killed rewrites"));
    // A hard-linked MP3 whose new cover does not fit: rewritten whole in
    // place from a complete copy, opened next through its other name.
    const QString linked = dir + QStringLiteral("/Ночь – «Set»: 🎧.mp3");
    const QString other_name = dir + QStringLiteral("/also.mp3");
    test::write_file(linked, test::mp3_audio(8000));
    ASSERT_TRUE(save_tags(linked, {{QStringLiteral("title"), QStringLiteral("Alt")}}, std::nullopt).saved());
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(other_name).constData()), 0);
    const QString cover = dir + QStringLiteral("/../big cover.jpg");
    test::write_file(cover, QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(400000, 'c'));
    const QByteArray linked_old = test::read_file(linked);
    for (const int sig : {SIGKILL, SIGTERM}) {
        kill_at_random_moments({dir, linked, other_name,
                                {QStringLiteral("tags"), QStringLiteral("set"), linked, QStringLiteral("genre=Techno"),
                                 QStringLiteral("--cover"), cover},
                                linked_old, 15, sig},
                               random);
    }
    QFile::remove(other_name);
    QFile::remove(linked);

    // prepare: tempo, key and ReplayGain of a real tone, written in one save.
    const QString tone = dir + QStringLiteral("/Tone – 440.mp3");
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=20"),
                  QStringLiteral("-b:a"), QStringLiteral("192k"), tone});
    ASSERT_TRUE(save_tags(tone, {{QStringLiteral("title"), QStringLiteral("Ton")}}, std::nullopt).saved());
    const QByteArray tone_old = test::read_file(tone);
    for (const int sig : {SIGKILL, SIGTERM})
        kill_at_random_moments({dir, tone, tone, {QStringLiteral("prepare"), tone}, tone_old, 12, sig}, random);
}
