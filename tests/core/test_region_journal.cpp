#include "core/region_journal.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

    for (const JournalStep stop : {JournalStep::JournalSynced, JournalStep::HalfWritten, JournalStep::RangesSynced}) {
        SCOPED_TRACE(int(stop));
        const QString path = file("Café – Ночь 🎧.wav", old);
        _journal_step_hook = [stop](JournalStep s) {
            if (s == stop)
                throw Crash{};
        };
        EXPECT_THROW(write_ranges_journaled(path, ranges), Crash);
        _journal_step_hook = nullptr;
        ASSERT_TRUE(QFile::exists(_journal_path(path)));
        recover_interrupted_write(path);
        EXPECT_TRUE(test::read_file(path) == old);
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
