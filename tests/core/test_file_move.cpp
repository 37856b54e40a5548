// Moves and copies that never replace anything, within one file system and
// onto another one (a small tmpfs standing in for an external drive).
#include "core/file_move.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace selvane;

namespace {

const QDateTime OLD_TIME = QDateTime::fromMSecsSinceEpoch(1551675967123); // 2019-03-04

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A track with a known content, an old modification time and mode 0640.
QString track(const QString& dir, const QString& name, const QByteArray& content)
{
    const QString path = QDir(dir).filePath(name);
    test::write_file(path, content);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(OLD_TIME, QFileDevice::FileModificationTime));
    f.close();
#ifdef Q_OS_UNIX
    ::chmod(QFile::encodeName(path).constData(), 0640);
#endif
    return path;
}

#ifdef Q_OS_UNIX
struct stat stat_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}
#endif

// A folder on another file system than the test's temporary folders: a small
// tmpfs where this process may mount one, else /dev/shm where that is one.
class OtherFileSystem {
public:
    explicit OtherFileSystem(int kib = 8192) : disk_(kib)
    {
        if (disk_.mounted()) {
            path_ = disk_.path();
            return;
        }
#ifdef Q_OS_UNIX
        const QString shm = QStringLiteral("/dev/shm");
        if (QFileInfo(shm).isWritable() && stat_of(shm).st_dev != stat_of(test::make_temp_dir()).st_dev) {
            path_ = shm + QStringLiteral("/selvane-move-") + QString::number(::getpid());
            QDir().mkpath(path_);
            own_ = true;
        }
#endif
    }
    ~OtherFileSystem()
    {
        if (own_)
            QDir(path_).removeRecursively();
    }
    bool available() const
    {
        return !path_.isEmpty();
    }
    bool small_disk() const
    {
        return disk_.mounted();
    }
    const QString& path() const
    {
        return path_;
    }
    QString skip_reason() const
    {
        return disk_.skip_reason() + QStringLiteral("; /dev/shm is no other file system");
    }

private:
    test::SmallDisk disk_;
    QString path_;
    bool own_ = false;
};

void expect_moved(const QString& from, const QString& to, const QByteArray& content)
{
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(test::read_file(to), content);
    EXPECT_EQ(QFileInfo(to).lastModified(), OLD_TIME);
#ifdef Q_OS_UNIX
    EXPECT_EQ(stat_of(to).st_mode & 07777, 0640u);
#endif
}

} // namespace

TEST(FileMove, MovesWithinAndAcrossFileSystemsAndNeverReplaces)
{
    OtherFileSystem other;
    struct Case {
        const char* what;
        bool across;
    };
    for (const Case c : {Case{"one file system", false}, Case{"onto another file system", true}}) {
        SCOPED_TRACE(c.what);
        if (c.across && !other.available())
            GTEST_SKIP() << other.skip_reason().toStdString();
        const QString src = test::make_temp_dir(QStringLiteral("Quelle Ä"));
        const QString dst = c.across ? other.path() + QStringLiteral("/Ziel Ж ") + QLatin1String(c.what)
                                     : test::make_temp_dir(QStringLiteral("Ziel Ж"));
        ASSERT_TRUE(QDir().mkpath(dst));
        for (const QString& stem : test::dj_names()) {
            SCOPED_TRACE(stem.toStdString());
            const QString name = stem + QStringLiteral(".mp3");
            const QByteArray content = "ID3 " + stem.toUtf8() + QByteArray(70000, 'x');
            const QString from = track(src, name, content);
            const QString to = QDir(dst).filePath(name);
#ifdef Q_OS_UNIX
            const ino_t inode = stat_of(from).st_ino;
#endif
            QString error;
            ASSERT_TRUE(move_file_no_replace(from, to, &error)) << error.toStdString();
            expect_moved(from, to, content);
#ifdef Q_OS_UNIX
            // Within one file system the file itself moves; nothing is copied.
            EXPECT_EQ(stat_of(to).st_ino == inode, !c.across);
#endif

            // Moving another file of that name there fails; both stay as they were.
            const QString second = track(src, name, "other track");
            EXPECT_FALSE(move_file_no_replace(second, to, &error));
            EXPECT_TRUE(error.startsWith(to + QStringLiteral(": "))) << error.toStdString();
            EXPECT_EQ(test::read_file(second), QByteArray("other track"));
            EXPECT_EQ(test::read_file(to), content);
            EXPECT_FALSE(copy_file_no_replace(second, to, &error));
            EXPECT_EQ(test::read_file(to), content);
            QFile::remove(second);
        }
        EXPECT_EQ(entries(dst).size(), test::dj_names().size()) << entries(dst).join(' ').toStdString();
        EXPECT_TRUE(entries(src).isEmpty()) << entries(src).join(' ').toStdString();
    }
}

TEST(FileMove, CopyKeepsContentTimesAndModeAndLeavesTheSource)
{
    const QString src = test::make_temp_dir(QStringLiteral("Quelle"));
    const QString dst = test::make_temp_dir(QStringLiteral("Kopie"));
    const QString from = track(src, QString::fromUtf8("Земфира: Хочешь? 🎤.wav"), QByteArray(300000, 'w'));
    const QString to = QDir(dst).filePath(QFileInfo(from).fileName());
    QString error;
    ASSERT_TRUE(copy_file_no_replace(from, to, &error)) << error.toStdString();
    EXPECT_EQ(test::read_file(from), QByteArray(300000, 'w'));
    EXPECT_EQ(test::read_file(to), QByteArray(300000, 'w'));
    EXPECT_EQ(QFileInfo(to).lastModified(), OLD_TIME);
#ifdef Q_OS_UNIX
    EXPECT_EQ(stat_of(to).st_mode & 07777, 0640u);
#endif
    EXPECT_TRUE(same_file(to, to));
    EXPECT_FALSE(same_file(from, to));
    // No temporary copy is left beside it.
    EXPECT_EQ(entries(dst), QStringList{QFileInfo(to).fileName()});

    // A missing source is no move and makes nothing.
    const QString gone = QDir(src).filePath(QStringLiteral("weg.mp3"));
    EXPECT_FALSE(move_file_no_replace(gone, QDir(dst).filePath(QStringLiteral("weg.mp3")), &error));
    EXPECT_FALSE(copy_file_no_replace(gone, QDir(dst).filePath(QStringLiteral("weg.mp3")), &error));
    EXPECT_EQ(entries(dst).size(), 1);
}

TEST(FileMove, FullDriveLeavesTheSourceAndNoPartialCopy)
{
    test::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    const QString src = test::make_temp_dir(QStringLiteral("Quelle"));
    const QByteArray content(200 * 1024, 'a');
    const QString from = track(src, QString::fromUtf8("Café del Mar – Niño’s \"Edit\".mp3"), content);
    const QString to = QDir(disk.path()).filePath(QFileInfo(from).fileName());
    for (bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "copy");
        QString error;
        EXPECT_FALSE(move ? move_file_no_replace(from, to, &error) : copy_file_no_replace(from, to, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("space"), Qt::CaseInsensitive)) << error.toStdString();
        EXPECT_EQ(test::read_file(from), content);
        EXPECT_TRUE(entries(disk.path()).isEmpty()) << entries(disk.path()).join(' ').toStdString();
    }
}

TEST(FileMove, SourceThatCannotBeRemovedTakesTheCopyBack)
{
    const QString dst = test::make_temp_dir(QStringLiteral("Ziel"));
    const QByteArray content(5000, 's');
    QString from;
    test::SmallDisk disk(1024);
    std::unique_ptr<QString> locked_folder;
    if (disk.mounted()) {
        // A drive mounted read-only: the copy succeeds, the removal cannot.
        from = track(disk.path(), QStringLiteral("Intro: Theme.mp3"), content);
        ASSERT_EQ(
            ::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else if (::geteuid() != 0) {
        const QString src = test::make_temp_dir(QStringLiteral("Quelle"));
        from = track(src, QStringLiteral("Intro: Theme.mp3"), content);
        ::chmod(QFile::encodeName(src).constData(), 0555);
        locked_folder = std::make_unique<QString>(src);
    } else {
        GTEST_SKIP() << disk.skip_reason().toStdString();
    }
    const QString to = QDir(dst).filePath(QFileInfo(from).fileName());
    QString error;
    EXPECT_FALSE(disk.mounted() ? move_file_no_replace(from, to, &error) : move_by_copy(from, to, &error));
    EXPECT_TRUE(error.startsWith(from + QStringLiteral(": "))) << error.toStdString();
    EXPECT_EQ(test::read_file(from), content);
    EXPECT_TRUE(entries(dst).isEmpty()) << entries(dst).join(' ').toStdString();
    if (locked_folder)
        ::chmod(QFile::encodeName(*locked_folder).constData(), 0755);
}
