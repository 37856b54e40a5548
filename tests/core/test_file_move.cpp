// Moves and copies that never replace anything, within one file system and
// onto another one (a small tmpfs standing in for an external drive, a bind
// mount of the same file system), and renames that change only letter case.
#include "core/atomic_file.h"
#include "core/file_move.h"
#include "support/audio_fixtures.h"
#include "support/mount_fixtures.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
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

TEST(FileMove, BindMountOfTheSameFileSystemTakesTheCopy)
{
    const QString src = test::make_temp_dir(QStringLiteral("Quelle Ä"));
    const QString shared = test::make_temp_dir(QStringLiteral("Platte"));
    const QString stick = test::make_temp_dir(QStringLiteral("Stick Ж"));
    test::BindMount bind(shared, stick);
    if (!bind.mounted())
        GTEST_SKIP() << bind.skip_reason().toStdString();
    // One file system under both names, so equal device numbers, and still
    // no rename between the two mounts.
    ASSERT_EQ(stat_of(src).st_dev, stat_of(stick).st_dev);
    const QString probe = track(src, QStringLiteral("probe.mp3"), "probe");
    QString why;
    int code = 0;
    EXPECT_FALSE(rename_no_replace(probe, QDir(stick).filePath(QStringLiteral("probe.mp3")), &why, &code));
    EXPECT_EQ(code, EXDEV) << why.toStdString();
    EXPECT_EQ(test::read_file(probe), QByteArray("probe"));
    QFile::remove(probe);

    for (const QString& stem : test::dj_names()) {
        SCOPED_TRACE(stem.toStdString());
        const QString name = stem + QStringLiteral(".mp3");
        const QByteArray content = "ID3 " + stem.toUtf8() + QByteArray(90000, 'b');
        const QString from = track(src, name, content);
        const QString to = QDir(stick).filePath(name);
        QString error;
        ASSERT_TRUE(move_file_no_replace(from, to, &error)) << error.toStdString();
        expect_moved(from, to, content);
        EXPECT_EQ(test::read_file(QDir(shared).filePath(name)), content);
    }
    // No temporary copy is left on either side.
    EXPECT_EQ(entries(stick).size(), test::dj_names().size()) << entries(stick).join(' ').toStdString();
    EXPECT_TRUE(entries(src).isEmpty()) << entries(src).join(' ').toStdString();
}

TEST(FileMove, LetterCaseOnlyRenameOnAnExfatDrive)
{
    test::ExfatDisk drive;
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason().toStdString();
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"track.mp3", "Track.mp3"},
        {"café del mar – niño’s edit.mp3", "Café del Mar – Niño’s Edit.mp3"},
        {"ночной экспресс (extended mix).mp3", "Ночной Экспресс (Extended Mix).mp3"},
        {"東京 nights 🎧🔥.mp3", "東京 NIGHTS 🎧🔥.MP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const QString from = QDir(drive.path()).filePath(QString::fromUtf8(c.from));
        const QString to = QDir(drive.path()).filePath(QString::fromUtf8(c.to));
        const QByteArray content = "ID3 " + QByteArray(c.to) + QByteArray(40000, 'e');
        test::write_file(from, content);
        // The drive finds the file under both spellings.
        ASSERT_TRUE(QFileInfo::exists(to));
        EXPECT_TRUE(same_file_other_case(from, to));
        QString error;
        ASSERT_TRUE(move_file_no_replace(from, to, &error)) << error.toStdString();
        EXPECT_EQ(entries(drive.path()), QStringList{QString::fromUtf8(c.to)});
        EXPECT_EQ(test::read_file(to), content);
        QFile::remove(to);
    }
    // Two different files whose names differ in more than case stay apart.
    const QString a = QDir(drive.path()).filePath(QStringLiteral("a.mp3"));
    const QString b = QDir(drive.path()).filePath(QStringLiteral("b.mp3"));
    test::write_file(a, "a");
    test::write_file(b, "b");
    EXPECT_FALSE(same_file_other_case(a, QDir(drive.path()).filePath(QStringLiteral("B.mp3"))));
    QString error;
    EXPECT_FALSE(move_file_no_replace(a, QDir(drive.path()).filePath(QStringLiteral("B.mp3")), &error));
    EXPECT_EQ(test::read_file(a), QByteArray("a"));
    EXPECT_EQ(test::read_file(b), QByteArray("b"));
}

TEST(FileMove, LetterCaseOnlyOnACaseKeepingSystemIsTwoFiles)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Sets Ä"));
    const QString lower = QDir(dir).filePath(QString::fromUtf8("ночной экспресс 🎧.mp3"));
    const QString upper = QDir(dir).filePath(QString::fromUtf8("Ночной Экспресс 🎧.mp3"));
    test::write_file(lower, "lower");
    test::write_file(upper, "upper");
    EXPECT_FALSE(same_file_other_case(lower, upper));
    QString error;
    EXPECT_FALSE(move_file_no_replace(lower, upper, &error));
    EXPECT_TRUE(error.startsWith(upper + QStringLiteral(": "))) << error.toStdString();
    EXPECT_EQ(test::read_file(lower), QByteArray("lower"));
    EXPECT_EQ(test::read_file(upper), QByteArray("upper"));
    EXPECT_EQ(entries(dir).size(), 2);

    // With the other spelling free, the change of case is a plain rename.
    QFile::remove(upper);
    ASSERT_TRUE(move_file_no_replace(lower, upper, &error)) << error.toStdString();
    EXPECT_EQ(entries(dir), QStringList{QFileInfo(upper).fileName()});
    EXPECT_EQ(test::read_file(upper), QByteArray("lower"));
}

TEST(FileMove, ASourceFolderThatTakesNoChangeIsNamed)
{
    const QString src = test::make_temp_dir(QStringLiteral("Schreibgeschützt Ж"));
    const QString dst = test::make_temp_dir(QStringLiteral("Ziel"));
    const QString from = track(src, QString::fromUtf8("Café del Mar – Niño’s \"Edit\".mp3"), "locked");
    const QString to = QDir(dst).filePath(QFileInfo(from).fileName());
    test::LockedFolder locked(src);
    if (!locked.locked())
        GTEST_SKIP() << locked.skip_reason().toStdString();
    QString error;
    EXPECT_FALSE(move_file_no_replace(from, to, &error));
    EXPECT_TRUE(error.startsWith(from + QStringLiteral(": "))) << error.toStdString();
    EXPECT_EQ(test::read_file(from), QByteArray("locked"));
    EXPECT_TRUE(entries(dst).isEmpty()) << entries(dst).join(' ').toStdString();
}
