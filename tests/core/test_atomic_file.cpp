#include "core/atomic_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace selvane;

namespace {

#ifdef Q_OS_UNIX
mode_t mode_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
#endif

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndKeepsPermissions)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/track.mp3");
    test::write_file(path, "old");
#ifdef Q_OS_UNIX
    ::chmod(QFile::encodeName(path).constData(), 0640);
#endif
    QString error;
    ASSERT_TRUE(write_file_atomically(path, "new content", &error)) << error.toStdString();
    EXPECT_EQ(test::read_file(path), QByteArray("new content"));
#ifdef Q_OS_UNIX
    EXPECT_EQ(mode_of(path), 0640u);
#endif
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("track.mp3")});
}

TEST(AtomicFile, UncommittedWriteLeavesTargetUntouchedAndNoTemporaryFile)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/set.wav");
    test::write_file(path, "original bytes");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.temp_path().endsWith(QStringLiteral(".wav")));
        EXPECT_EQ(QFileInfo(file.temp_path()).absolutePath(), QFileInfo(path).absolutePath());
        file.device()->write("half written");
        EXPECT_EQ(test::read_file(path), QByteArray("original bytes"));
    }
    EXPECT_EQ(test::read_file(path), QByteArray("original bytes"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("set.wav")});
}

TEST(AtomicFile, FailedCommitReportsAndLeavesNothingBehind)
{
    const QString dir = test::make_temp_dir();
    const QString target = dir + QStringLiteral("/occupied");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inner")));
    QString error;
    EXPECT_FALSE(write_file_atomically(target, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(entries(dir).isEmpty());
    EXPECT_FALSE(write_file_atomically(dir + QStringLiteral("/missing/dir/file"), "x", &error));
}

#ifdef Q_OS_UNIX
TEST(AtomicFile, OwnerOnlyFromTheFirstByteAndTightensWiderFiles)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/.token.json");
    {
        AtomicFile file(path, FileAccess::OwnerOnly);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(mode_of(file.temp_path()), 0600u);
        file.device()->write("{}");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(mode_of(path), 0600u);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(write_file_atomically(path, "{\"a\": 1}", nullptr, FileAccess::OwnerOnly));
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST(AtomicFile, NewFileGetsUsualPermissions)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/new.flac");
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_file_atomically(path, "data"));
    ::umask(mask);
    EXPECT_EQ(mode_of(path), 0666u & ~mask);
}
#endif

TEST(RenameNoReplace, MovesButNeverOverwrites)
{
    const QString dir = test::make_temp_dir();
    const QString a = dir + QStringLiteral("/a.mp3");
    const QString b = dir + QStringLiteral("/b.mp3");
    test::write_file(a, "A");
    test::write_file(b, "B");
    QString error;
    EXPECT_FALSE(rename_no_replace(a, b, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::read_file(a), QByteArray("A"));
    EXPECT_EQ(test::read_file(b), QByteArray("B"));

    const QString c = dir + QStringLiteral("/sub/c.mp3");
    QDir().mkpath(dir + QStringLiteral("/sub"));
    EXPECT_TRUE(rename_no_replace(a, c, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(test::read_file(c), QByteArray("A"));
}

TEST(AtomicFile, PendingTemporaryFilesCanBeRemovedWhenTheProgramEnds)
{
    const QString dir = test::make_temp_dir();
    const QString kept = dir + QStringLiteral("/kept.wav");
    test::write_file(kept, "old");
    AtomicFile committed(dir + QStringLiteral("/done.wav"));
    ASSERT_TRUE(committed.open());
    committed.device()->write("done");
    ASSERT_TRUE(committed.commit());
    AtomicFile unfinished(kept);
    ASSERT_TRUE(unfinished.open());
    unfinished.device()->write("half");
    unfinished.device()->flush();
    ASSERT_TRUE(QFileInfo::exists(unfinished.temp_path()));

    remove_pending_temp_files();
    EXPECT_EQ(entries(dir), QStringList({QStringLiteral("done.wav"), QStringLiteral("kept.wav")}));
    EXPECT_EQ(test::read_file(kept), QByteArray("old"));
    EXPECT_EQ(test::read_file(dir + QStringLiteral("/done.wav")), QByteArray("done"));
}
