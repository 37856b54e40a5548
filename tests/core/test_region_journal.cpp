#include "core/region_journal.h"

#include "core/atomic_file.h"
#include "core/file_access.h"
#include "support/mount_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Thrown from the step hook: the writer stops there as a killed one would,
// with nothing cleaned up.
struct Crash {};

class JournalSteps : public ::testing::Test {
protected:
    void SetUp() override { dir = test::make_temp_dir(QStringLiteral("journal")); }
    void TearDown() override { _journal_step_hook = nullptr; }
    QString file(const char* name, const QByteArray& content)
    {
        const QString path = QDir(dir).filePath(QString::fromUtf8(name));
        test::write_file(path, content);
        return path;
    }
    QString dir;
};

QByteArray pattern(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7 + i / 251);
    return data;
}

} // namespace

TEST_F(JournalSteps, AWriterStoppedAfterAnyStepLeavesTheOldFileForTheNextOpen)
{
    const QByteArray old = pattern(300000, 'a');
    // One range inside the file, one that makes it grow.
    const std::vector<ByteRange> ranges{{1000, pattern(70000, 'x')}, {299990, pattern(5000, 'y')}};
    QByteArray whole_new = old;
    whole_new.replace(1000, 70000, ranges[0].bytes);
    whole_new = whole_new.left(299990) + ranges[1].bytes;

    // Stopped before a byte was written, halfway, and after the last: the
    // next open finds the old, a torn and the new version.
    const struct {
        JournalStep stop;
        Recovery outcome;
        bool is_new;
    } cases[] = {{JournalStep::JournalSynced, Recovery::Nothing, false},
                 {JournalStep::HalfWritten, Recovery::Undone, false},
                 {JournalStep::RangesSynced, Recovery::Nothing, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stop));
        const QString path = file("Café – Ночь 🎧.wav", old);
        _journal_step_hook = [stop = c.stop](JournalStep s) {
            if (s == stop)
                throw Crash{};
        };
        EXPECT_THROW(write_ranges_journaled(path, ranges), Crash);
        _journal_step_hook = nullptr;
        ASSERT_TRUE(QFile::exists(_journal_path(path)));
        EXPECT_EQ(recover_interrupted_write(path), c.outcome);
        EXPECT_TRUE(test::read_file(path) == (c.is_new ? whole_new : old));
        EXPECT_FALSE(QFile::exists(_journal_path(path)));
    }
    // Not stopped: the new version, and no journal left.
    const QString path = file("Café – Ночь 🎧.wav", old);
    QString error;
    ASSERT_TRUE(write_ranges_journaled(path, ranges, &error)) << error.toStdString();
    EXPECT_TRUE(test::read_file(path) == whole_new);
    EXPECT_FALSE(QFile::exists(_journal_path(path)));
    recover_interrupted_write(path);
    EXPECT_TRUE(test::read_file(path) == whole_new);
}

TEST_F(JournalSteps, JournalsThatCannotBeTrustedAreDroppedAndTheFileLeftAsItStands)
{
    const QByteArray old = pattern(50000, 'k');
    const std::vector<ByteRange> ranges{{100, pattern(20000, 'z')}};

    // Cut short while it was written (fails its checksum): the file was not
    // touched yet.
    const QString torn = file("torn.mp3", old);
    test::write_file(_journal_path(torn), QByteArray("SLVJRNL1") + pattern(300, 'q'));
    recover_interrupted_write(torn);
    EXPECT_TRUE(test::read_file(torn) == old);
    EXPECT_FALSE(QFile::exists(_journal_path(torn)));

    // Another program changed the file's size after the crash: the old bytes
    // would now land in the wrong place.
    const QString changed = file("changed.mp3", old);
    _journal_step_hook = [](JournalStep s) {
        if (s == JournalStep::HalfWritten)
            throw Crash{};
    };
    EXPECT_THROW(write_ranges_journaled(changed, ranges), Crash);
    _journal_step_hook = nullptr;
    QFile grow(changed);
    ASSERT_TRUE(grow.open(QIODevice::Append));
    grow.write("appended by another program");
    grow.close();
    const QByteArray as_it_stands = test::read_file(changed);
    recover_interrupted_write(changed);
    EXPECT_TRUE(test::read_file(changed) == as_it_stands);
    EXPECT_FALSE(QFile::exists(_journal_path(changed)));

    // A journal of another write still there is never overwritten.
    const QString busy = file("busy.mp3", old);
    test::write_file(_journal_path(busy), "someone else's");
    QString error;
    EXPECT_FALSE(write_ranges_journaled(busy, ranges, &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".busy.mp3.journal"))) << error.toStdString();
    EXPECT_TRUE(test::read_file(busy) == old);
}

TEST(JournalNames, LongNamesGetJournalsTheFileSystemTakesAndNeverShare)
{
    const QString stem = QString(200, QChar(u'ж'));
    const QString a = QStringLiteral("/music/") + stem + QStringLiteral(" A.mp3");
    const QString b = QStringLiteral("/music/") + stem + QStringLiteral(" B.mp3");
    for (const QString& p : {a, b})
        EXPECT_LE(QFile::encodeName(QFileInfo(_journal_path(p)).fileName()).size(), 255) << p.toStdString();
    EXPECT_NE(_journal_path(a), _journal_path(b));
    EXPECT_EQ(_journal_path(QStringLiteral("/music/Track.mp3")), QStringLiteral("/music/.Track.mp3.journal"));
}

namespace {

QStringList hidden_names(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST_F(JournalSteps, AnotherProgramsEditAfterACrashIsNeverUndone)
{
    const QByteArray old = pattern(40000, 'a');
    const std::vector<ByteRange> ranges{{0, pattern(12000, 'n')}};
    // Whatever state the crash left, another program then writes in place
    // inside the journaled range: its version stands, the journal goes.
    for (const JournalStep stop : {JournalStep::JournalSynced, JournalStep::HalfWritten, JournalStep::RangesSynced}) {
        SCOPED_TRACE(int(stop));
        const QString path = file("Ёлка: «Edit» 🎧.mp3", old);
        _journal_step_hook = [stop](JournalStep s) {
            if (s == stop)
                throw Crash{};
        };
        EXPECT_THROW(write_ranges_journaled(path, ranges), Crash);
        _journal_step_hook = nullptr;
        test::other_program_writes(path, 10, "TIT2 by another tagger");
        const QByteArray theirs = test::read_file(path);
        ASSERT_EQ(theirs.size(), old.size());
        EXPECT_EQ(recover_interrupted_write(path), Recovery::LeftAsIs);
        EXPECT_TRUE(test::read_file(path) == theirs);
        EXPECT_FALSE(QFile::exists(_journal_path(path)));
    }
    // An edit outside the journaled range does not make a torn write whole:
    // the range is undone and the other edit stays.
    const QString path = file("outside.mp3", old);
    _journal_step_hook = [](JournalStep s) {
        if (s == JournalStep::HalfWritten)
            throw Crash{};
    };
    EXPECT_THROW(write_ranges_journaled(path, ranges), Crash);
    _journal_step_hook = nullptr;
    test::other_program_writes(path, 39000, "audio");
    QByteArray expected = old;
    expected.replace(39000, 5, "audio");
    EXPECT_EQ(recover_interrupted_write(path), Recovery::Undone);
    EXPECT_TRUE(test::read_file(path) == expected);
}

TEST_F(JournalSteps, BytesChangedSinceTheyWereReadAreNeverWrittenOver)
{
    const QByteArray old = pattern(20000, 'c');
    const QString path = file("Café.mp3", old);
    QString error;
    // What the writer read differs from what the file holds now.
    EXPECT_FALSE(write_ranges_journaled(path, {{0, pattern(3000, 'n')}}, &error, {{0, pattern(3000, 'x')}}));
    EXPECT_TRUE(error.contains(changed_meanwhile_text())) << error.toStdString();
    EXPECT_TRUE(test::read_file(path) == old);
    // A change made while the journal is written, before the first byte.
    _journal_step_hook = [&](JournalStep s) {
        if (s == JournalStep::JournalSynced)
            test::other_program_writes(path, 100, "newer");
    };
    EXPECT_FALSE(write_ranges_journaled(path, {{0, pattern(3000, 'n')}}, &error, {{0, old.left(3000)}}));
    _journal_step_hook = nullptr;
    EXPECT_TRUE(error.contains(changed_meanwhile_text())) << error.toStdString();
    EXPECT_TRUE(test::read_file(path).mid(100, 5) == "newer");
    EXPECT_EQ(hidden_names(dir), QStringList{QStringLiteral("Café.mp3")});
}

TEST_F(JournalSteps, AFileWithSeveralNamesIsMendedThroughAnyOfThem)
{
    const QByteArray old = pattern(30000, 'h');
    const std::vector<ByteRange> ranges{{0, pattern(9000, 'n')}};
    QByteArray whole_new = old;
    whole_new.replace(0, 9000, ranges[0].bytes);
    const QString a = file("A – track.mp3", old);
    const QString b = QDir(dir).filePath(QStringLiteral("B – track.mp3"));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);

    // Ranges written through A, stopped halfway: the journal is found through B.
    _journal_step_hook = [](JournalStep s) {
        if (s == JournalStep::HalfWritten)
            throw Crash{};
    };
    EXPECT_THROW(write_ranges_journaled(a, ranges), Crash);
    _journal_step_hook = nullptr;
    EXPECT_FALSE(QFile::exists(_journal_path(a)));
    EXPECT_EQ(recover_interrupted_write(b), Recovery::Undone);
    EXPECT_TRUE(test::read_file(a) == old);

    // A whole rewrite from a complete copy through A, stopped after its first
    // block: opened through B, it is finished from the copy, which then goes.
    QByteArray rewritten = pattern(3 << 20, 'w');
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        test::write_file(a, pattern(2 << 20, 'o'));
        AtomicFile target(a);
        QString error;
        ASSERT_TRUE(target.open(&error)) << error.toStdString();
        target.device()->write(rewritten);
        _journal_step_hook = [](JournalStep s) {
            if (s == JournalStep::HalfWritten)
                throw Crash{};
        };
        EXPECT_THROW(target.commit(&error), Crash);
        _journal_step_hook = nullptr;
        const QByteArray torn = test::read_file(b);
        ASSERT_TRUE(torn != rewritten && torn.startsWith(rewritten.left(1 << 20)));
        if (foreign)
            test::other_program_writes(b, (2 << 20) - 64, "another program's footer");
        const QByteArray theirs = test::read_file(b);
        EXPECT_EQ(recover_interrupted_write(b), foreign ? Recovery::LeftAsIs : Recovery::Completed);
        EXPECT_TRUE(test::read_file(a) == (foreign ? theirs : rewritten));
        // Neither the copy nor a journal is left, here or in the journal home.
        EXPECT_EQ(hidden_names(dir), (QStringList{QStringLiteral("A – track.mp3"), QStringLiteral("B – track.mp3")}));
        EXPECT_TRUE(QDir(journal_home()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(JournalSteps, EveryWritePathFollowsOneRuleForProtectedFilesAndLockedFolders)
{
    // Write-protected: refused by the journaled write and by the whole
    // rewrite alike, also for root.
    const QByteArray old = pattern(5000, 'p');
    const QString locked = file("Schreibgeschützt.mp3", old);
    ::chmod(QFile::encodeName(locked).constData(), 0444);
    QString error;
    EXPECT_FALSE(write_ranges_journaled(locked, {{0, "x"}}, &error));
    EXPECT_FALSE(write_file_atomically(locked, "whole", &error));
    EXPECT_TRUE(test::read_file(locked) == old);

    // A writable file in a folder that takes no new file: both write, in
    // place, the journal in the journal home.
    const QString inner = QDir(dir).filePath(QStringLiteral("Plattenkiste"));
    QDir().mkpath(inner);
    const QString path = QDir(inner).filePath(QStringLiteral("fits.mp3"));
    test::write_file(path, old);
    test::LockedFolder folder(inner);
    if (!folder.locked())
        GTEST_SKIP() << folder.skip_reason().toStdString();
    bool homed = false;
    _journal_step_hook = [&](JournalStep s) {
        if (s == JournalStep::JournalSynced)
            homed = !QFile::exists(_journal_path(path)) && QFile::exists(_homed_journal_path(path).value_or(QString()));
    };
    EXPECT_TRUE(write_ranges_journaled(path, {{0, "fits"}}, &error)) << error.toStdString();
    _journal_step_hook = nullptr;
    EXPECT_TRUE(homed);
    EXPECT_TRUE(test::read_file(path).startsWith("fits"));
    EXPECT_TRUE(write_file_atomically(path, "rewritten whole", &error)) << error.toStdString();
    EXPECT_EQ(test::read_file(path), QByteArray("rewritten whole"));
}
