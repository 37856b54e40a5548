/*
 * Checks that a file write either takes full effect or leaves the old file as it was, and that no
 * temporary file is left behind. Most tests put a known file in a temporary directory, write
 * through write_file_atomically or through AtomicFile directly, then compare content, mode, inode
 * and directory listing. The direct route goes open, write to device(), then commit; leaving the
 * scope or calling discard() instead gives the write up. Links, hard links, ownership, locked
 * folders and full disks are covered in blocks built only on Unix. Clean-up of leftover temporary
 * files and renaming without overwriting have tests of their own.
 */
#include "core/atomic_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace selvane;

namespace {

#ifdef Q_OS_UNIX
// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits. The
// struct starts zeroed, so a path that cannot be read gives mode 0 and fails the comparison
// instead of yielding garbage.
mode_t mode_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
#endif

// Hidden is needed because leftovers may have names that start with a dot, and without it they
// would go unnoticed. Subdirectories are not listed. Sorting by name lets callers compare against
// a fixed list.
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
    // A fresh file under a common umask of 022 would be 0644, so 0640 shows that the mode came
    // from the replaced file.
    EXPECT_EQ(mode_of(path), 0640u);
#endif
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("track.mp3")});
}

// The inner scope ends without a commit, so the destructor has to drop the temporary file. The
// target is read once while the write is open and again after the scope ends.
TEST(AtomicFile, UncommittedWriteLeavesTargetUntouchedAndNoTemporaryFile)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/set.wav");
    test::write_file(path, "original bytes");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.temp_path().endsWith(QStringLiteral(".wav")));
        // The temporary file must share the target's directory, since a rename is only atomic
        // within one file system.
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
    // A directory that is not empty cannot be replaced by a file, which makes the write to this
    // path fail.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inner")));
    QString error;
    EXPECT_FALSE(write_file_atomically(target, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // The directory "occupied" does not count here because entries() lists files only; anything
    // found would be a leftover temporary file.
    EXPECT_TRUE(entries(dir).isEmpty());
    // Here the parent folder does not exist, so there is nowhere to put even a temporary file.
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
        // Checked before anything is written: if the mode were tightened only at commit, the
        // content would be readable by others for a while.
        EXPECT_EQ(mode_of(file.temp_path()), 0600u);
        file.device()->write("{}");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(mode_of(path), 0600u);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // The file was just widened to 0644. OwnerOnly has to win over the usual carrying of the old
    // mode, so the result is 0600 and not 0644. The null error pointer shows that callers may
    // leave the message out.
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
    // A plain POSIX rename would silently replace b, so the refusal has to be explicit. Both files
    // must keep their content afterwards.
    EXPECT_FALSE(rename_no_replace(a, b, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::read_file(a), QByteArray("A"));
    EXPECT_EQ(test::read_file(b), QByteArray("B"));

    const QString c = dir + QStringLiteral("/sub/c.mp3");
    // The subfolder is made first, so the move has an existing folder and a free name to go to.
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
    // Both objects stay in scope during the clean-up below: one already committed, whose result
    // must survive, and one still open, whose temporary file must go.
    AtomicFile committed(dir + QStringLiteral("/done.wav"));
    ASSERT_TRUE(committed.open());
    committed.device()->write("done");
    ASSERT_TRUE(committed.commit());
    AtomicFile unfinished(kept);
    ASSERT_TRUE(unfinished.open());
    unfinished.device()->write("half");
    unfinished.device()->flush();
    // Proves that the temporary file is there beforehand, so its absence from the listing below is
    // the work of the clean-up.
    ASSERT_TRUE(QFileInfo::exists(unfinished.temp_path()));

    // The call takes no path, so it relies on the library's own record of open writes. The
    // destructor of unfinished runs later, when its temporary file is already gone.
    remove_pending_temp_files();
    EXPECT_EQ(entries(dir), QStringList({QStringLiteral("done.wav"), QStringLiteral("kept.wav")}));
    EXPECT_EQ(test::read_file(kept), QByteArray("old"));
    EXPECT_EQ(test::read_file(dir + QStringLiteral("/done.wav")), QByteArray("done"));
}

#ifdef Q_OS_UNIX
namespace {

// Returns the whole record for tests that need inode, link count or owner as well as the mode. It
// follows symbolic links, and a failed call leaves the fields zero.
struct stat stat_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The effective user decides what the process may do: root can change owners and mount, and is not
// held back by permission bits.
bool is_root()
{
    return ::geteuid() == 0;
}

} // namespace

TEST(AtomicFile, ASymbolicLinkStaysALinkAndItsTargetGetsTheContent)
{
    const QString dir = test::make_temp_dir();
    const QString music = dir + QStringLiteral("/Музыка");
    QDir().mkpath(music);
    const QString real = music + QStringLiteral("/Café del Mar – Ibiza 🌅.mp3");
    test::write_file(real, "old");
    const QString link = dir + QStringLiteral("/link.mp3");
    const QString chain = dir + QStringLiteral("/chain.mp3");
    ASSERT_TRUE(QFile::link(real, link));
    // The chain is chain.mp3 to link.mp3 to the real file, so following a single link would not be
    // enough: the write would then replace link.mp3.
    ASSERT_TRUE(QFile::link(link, chain));

    QString error;
    ASSERT_TRUE(write_file_atomically(chain, "new", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(chain).isSymLink());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::read_file(real), QByteArray("new"));
    // The real file's folder must hold just that file, with no temporary file left next to it.
    EXPECT_EQ(entries(music).size(), 1);

    // A dangling link: the file it names is created, the link kept.
    const QString dangling = dir + QStringLiteral("/dangling.wav");
    ASSERT_TRUE(QFile::link(music + QStringLiteral("/later.wav"), dangling));
    ASSERT_TRUE(write_file_atomically(dangling, "born", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(test::read_file(music + QStringLiteral("/later.wav")), QByteArray("born"));

    const QString loop = dir + QStringLiteral("/loop.mp3");
    // The link names itself, so following it never reaches a file. The write has to give up with
    // an error that names the path.
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_FALSE(write_file_atomically(loop, "x", &error));
    EXPECT_TRUE(error.contains(loop)) << error.toStdString();
}

// Renaming a new file over one name would leave the other name on the old content. The data must
// therefore be written into the existing inode, which the unchanged inode number and link count of
// 2 confirm.
TEST(AtomicFile, HardLinkedFilesAreRewrittenInPlaceForEveryName)
{
    const QString dir = test::make_temp_dir();
    const QString a = dir + QStringLiteral("/Crate A/DJ \"Koze\": Pick Up.mp3");
    const QString b = dir + QStringLiteral("/Crate B/same track.mp3");
    QDir().mkpath(dir + QStringLiteral("/Crate A"));
    QDir().mkpath(dir + QStringLiteral("/Crate B"));
    // The old content is much longer than the new: without truncation, 4981 of the 5000 old bytes
    // would remain after the 19 new ones.
    test::write_file(a, QByteArray(5000, 'o'));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    const ino_t inode = stat_of(a).st_ino;

    QString error;
    ASSERT_TRUE(write_file_atomically(a, "shorter new content", &error)) << error.toStdString();
    EXPECT_EQ(test::read_file(b), QByteArray("shorter new content"));
    EXPECT_EQ(stat_of(a).st_ino, inode);
    EXPECT_EQ(stat_of(a).st_nlink, 2u);
    EXPECT_EQ(entries(dir + QStringLiteral("/Crate A")).size(), 1);
}

TEST(AtomicFile, OwnerGroupModeAndExtendedAttributesAreCarried)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/Ünïcødé — Тест.wav");
    test::write_file(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0604);
    const QByteArray name = QFile::encodeName(path);
    // The array holds 9 bytes: 8 characters, the line break among them, plus the closing zero.
    // sizeof passes all 9, so the comparison below also covers the zero byte.
    const char tag[] = "Red\nBlue";
    if (::setxattr(name.constData(), "user.finder.tags", tag, sizeof tag, 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    // Root takes an owner and group unlike its own, so ids that were not carried over would show.
    // Other users may not give files away, so they keep their own ids and the chown changes
    // nothing.
    const uid_t owner = is_root() ? 4321 : ::geteuid();
    const gid_t group = is_root() ? 8765 : ::getegid();
    ASSERT_EQ(::chown(name.constData(), owner, group), 0);

    QString error;
    ASSERT_TRUE(write_file_atomically(path, "new", &error)) << error.toStdString();
    const struct stat st = stat_of(path);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    char back[64] = {};
    // getxattr returns the stored length, or -1 when the attribute is missing, so this catches
    // both a lost and a shortened value.
    ASSERT_EQ(::getxattr(name.constData(), "user.finder.tags", back, sizeof back), ssize_t(sizeof tag));
    EXPECT_EQ(QByteArray(back, sizeof tag), QByteArray(tag, sizeof tag));
}

// The folder is writable, so a rename could replace the file despite its mode 0444. The refusal
// must therefore come from looking at the file itself. There is no skip for root, which is
// expected to be refused too.
TEST(AtomicFile, AWriteProtectedFileIsRefusedAndKept)
{
    const QString dir = test::make_temp_dir();
    const QString path = dir + QStringLiteral("/Archiv: Original.mp3");
    test::write_file(path, "precious");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    QString error;
    EXPECT_FALSE(write_file_atomically(path, "new", &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The system's own text for EACCES must appear in the message, so the user learns the reason
    // as well as the path.
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << error.toStdString();
    EXPECT_EQ(test::read_file(path), QByteArray("precious"));
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0444u);
    EXPECT_EQ(entries(dir).size(), 1);
}

TEST(AtomicFile, LongNamesGetTemporaryNamesThatFit)
{
    const QString dir = test::make_temp_dir();
    // 246 bytes with the extension: the decorated temporary name would not fit.
    for (const QString& stem : {QString(242, QLatin1Char('a')), QString(121, QChar(0x0416)),
                                QStringLiteral("🎧").repeated(60) + QStringLiteral("ab")}) {
        // The stems each take 242 bytes in UTF-8: 242 times 1, 121 times 2, and 60 times 4 plus 2.
        // With ".mp3" that is 246, which leaves 9 bytes below the limit of 255. The limit counts
        // bytes and not characters, so the wide characters matter.
        const QString path = dir + QLatin1Char('/') + stem + QStringLiteral(".mp3");
        ASSERT_LE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
        test::write_file(path, "old");
        AtomicFile file(path);
        QString error;
        ASSERT_TRUE(file.open(&error)) << error.toStdString();
        EXPECT_TRUE(file.temp_path().endsWith(QStringLiteral(".mp3")));
        EXPECT_LE(QFile::encodeName(QFileInfo(file.temp_path()).fileName()).size(), 255);
        file.device()->write("new");
        ASSERT_TRUE(file.commit(&error)) << error.toStdString();
        EXPECT_EQ(test::read_file(path), QByteArray("new"));
    }
    // One file for each stem and no temporary file beside them.
    EXPECT_EQ(entries(dir).size(), 3);
}

TEST(AtomicFile, AFileInAFolderThatTakesNoNewFileIsRewrittenInPlace)
{
    // Root may create files anywhere, so as root the write runs as nobody
    // through the command line; otherwise in this process.
    QTemporaryDir outer(QStringLiteral("/tmp/selvane-locked-XXXXXX"));
    ASSERT_TRUE(outer.isValid());
    const QString dir = outer.path() + QStringLiteral("/Plattenkiste");
    // The locked folder sits inside a writable one, so the test's own helper files can still be
    // created next to it.
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/Ёлка – Прованс.mp3");
    // The length is given explicitly because the fourth byte is zero and would end a plain C
    // string there.
    const QByteArray audio("\xFF\xFB\x90\x00 frames", 10);
    // The file must exist before its folder goes to 0555, as afterwards an ordinary user can
    // create nothing in it. The file itself becomes 0666 and the outer folder 0755, so user 65534
    // can reach and write it.
    test::write_file(path, audio);
    ::chmod(QFile::encodeName(outer.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    const ino_t inode = stat_of(path).st_ino;
    if (is_root()) {
        // nobody's own home, where journals and complete copies that cannot
        // lie beside their file are kept.
        const QString home = outer.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        // The ids match those given to setpriv below; otherwise the command could not write to its
        // own home.
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
        // The first save rewrites the file whole; the second fits the room
        // the first left and is written in place under a journal.
        for (const char* title : {"title=Neu", "title=Neuer"}) {
            QProcess cli;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
            env.insert(QStringLiteral("HOME"), home);
            // With these two unset, the XDG defaults apply and lie below HOME, so the command does
            // not try folders belonging to root.
            env.remove(QStringLiteral("XDG_DATA_HOME"));
            env.remove(QStringLiteral("XDG_CACHE_HOME"));
            cli.setProcessEnvironment(env);
            // The arguments go to the program without a shell, so the spaces and Cyrillic letters
            // in the path need no quoting.
            cli.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), QStringLiteral(SELVANE_CLI_PATH),
                                                  QStringLiteral("tags"), QStringLiteral("set"), path,
                                                  QString::fromUtf8(title)});
            if (!cli.waitForStarted())
                GTEST_SKIP() << "setpriv is not available";
            ASSERT_TRUE(cli.waitForFinished(60000));
            ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
            const QByteArray content = test::read_file(path);
            EXPECT_TRUE(content.startsWith("ID3"));
            // mid(6) cuts off "title=", leaving "Neu" in the first round and "Neuer" in the
            // second.
            EXPECT_TRUE(content.contains(QByteArray(title).mid(6)));
            // The tag is put in front of the audio, whose bytes must come through both saves
            // unchanged.
            EXPECT_TRUE(content.endsWith(audio));
        }
    } else {
        QString error;
        ASSERT_TRUE(write_file_atomically(path, "new", &error)) << error.toStdString();
        EXPECT_EQ(test::read_file(path), QByteArray("new"));
    }
    // The same inode shows that the file was rewritten and not replaced. The folder is made
    // writable again at the end, so that the temporary directory can be deleted.
    EXPECT_EQ(stat_of(path).st_ino, inode);
    EXPECT_EQ(entries(dir).size(), 1);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
}

TEST(AtomicFile, AFullDiskIsNamedAndTheFileKept)
{
    if (!is_root())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString dir = test::make_temp_dir();
    const QByteArray mount_point = QFile::encodeName(dir);
    if (::system(("mount -t tmpfs -o size=64k tmpfs '" + mount_point + "' 2>/dev/null").constData()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const QString path = dir + QStringLiteral("/Voll.wav");
    test::write_file(path, "original");
    QString error;
    // 256 KiB is four times the 64 KiB of the mounted file system, so the write runs out of space
    // whatever the small file already takes.
    EXPECT_FALSE(write_file_atomically(path, QByteArray(256 * 1024, 'x'), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
    EXPECT_EQ(test::read_file(path), QByteArray("original"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("Voll.wav")});
    // The checks above use EXPECT, which carries on after a failure, so the unmount is still
    // reached and the mount does not outlive the test.
    ASSERT_EQ(::system(("umount '" + mount_point + "'").constData()), 0);
}
#endif

TEST(AtomicFile, PartialFilesOfAKilledRunAreRemovedThoseOfALiveWriterStay)
{
    const QString dir = test::make_temp_dir();
    const auto in = [&](const char* name) { return QDir(dir).filePath(QString::fromUtf8(name)); };
    // Left behind by a killed run: nobody holds them.
    test::write_file(in(".Ночь – Live.part-AbC123.mp3"), "half");
    test::write_file(in(".b.part-zz99ZZ.wav"), "half");
    // Not this program's partial files, or the complete copy of an in-place
    // rewrite, which a file may have to be restored from.
    test::write_file(in(".hidden.mp3"), "keep");
    // These two names each differ from a partial file in one point: this one says "copy" where a
    // partial says "part", and the next has no leading dot. Matching on ".part-" alone would
    // delete the user's track.
    test::write_file(in(".c.copy-AbC123.mp3"), "complete");
    test::write_file(in("d.part-AbC123.mp3"), "a track with an odd name");
    // A live writer's temporary file.
    AtomicFile live(in("live.flac"));
    ASSERT_TRUE(live.open());

    remove_abandoned_partials(dir);
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The live temporary name is not known in advance, so its place in the order is not either.
    // Sorting both lists the same way makes them comparable.
    left.sort();
    QStringList kept{QFileInfo(live.temp_path()).fileName(), ".c.copy-AbC123.mp3", ".hidden.mp3", "d.part-AbC123.mp3"};
    kept.sort();
    EXPECT_EQ(left, kept);
    live.discard();

    // A write into a folder cleans it first, once per run.
    const QString other = test::make_temp_dir();
    // The leftover belongs to the same name that is written next. A new folder is used because the
    // one above has already been written to in this run.
    test::write_file(QDir(other).filePath(".x.part-Qq11Qq.mp3"), "half");
    ASSERT_TRUE(write_file_atomically(QDir(other).filePath("x.mp3"), "new"));
    EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"x.mp3"});
}
