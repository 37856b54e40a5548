// A folder's listing gives what QDirIterator gives with Files | Hidden |
// System, spelled the same way, for the kinds of entries a music folder
// holds (links, dangling links, a pipe, hidden files, names in any script);
// stamps taken through the folder equal those of each file on its own.
#include "core/file_stamp.h"
#include "core/folder_list.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace selvane;

namespace {

QStringList qt_listing(const QString& folder)
{
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QDirIterator it(dir);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

QStringList our_listing(const QString& folder)
{
    const FolderFiles files = list_folder_files(folder);
    QStringList paths;
    for (const QString& path : files.paths) {
        // The name begins where the listing says.
        EXPECT_FALSE(QStringView(path).sliced(files.name_at).contains(QLatin1Char('/'))) << qPrintable(path);
        EXPECT_EQ(path.at(files.name_at - 1), QLatin1Char('/'));
        paths << path;
    }
    paths.sort();
    return paths;
}

} // namespace

TEST(FolderList, ListsWhatQtListsSpelledAlike)
{
    const QString dir = test::make_temp_dir(QStringLiteral("listing"));
    for (const char* name : {"a.mp3", ".hidden.mp3", "Ёлка: “Intro” 🎧.flac", "it's.wav"})
        test::write_file(QDir(dir).filePath(QString::fromUtf8(name)), "x");
    QDir(dir).mkdir(QStringLiteral("sub"));
    QDir(dir).mkdir(QStringLiteral(".hidden folder"));
#ifdef Q_OS_UNIX
    const QByteArray base = QFile::encodeName(dir) + '/';
    ASSERT_EQ(symlink("a.mp3", base + "link to file.mp3"), 0);
    ASSERT_EQ(symlink("sub", base + "link to folder.mp3"), 0);
    ASSERT_EQ(symlink("nowhere.mp3", base + "dangling.mp3"), 0);
    ASSERT_EQ(mkfifo(base + "pipe.mp3", 0600), 0);
#endif
    const QStringList expected = qt_listing(dir);
    ASSERT_GE(expected.size(), 4);
    EXPECT_FALSE(expected.contains(QDir(dir).filePath(QStringLiteral("sub"))));
    for (const QString& spelling : {dir, dir + QStringLiteral("/"), dir + QStringLiteral("//")})
        EXPECT_EQ(our_listing(spelling), qt_listing(spelling)) << qPrintable(spelling);

    // From inside the folder, by a relative name.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir + QStringLiteral("/..")));
    const QString relative = QDir(dir).dirName();
    EXPECT_EQ(our_listing(relative), qt_listing(relative));
    QDir::setCurrent(before);

    EXPECT_TRUE(list_folder_files(dir + QStringLiteral("/missing")).paths.isEmpty());
}

TEST(FolderStamps, GiveWhatEachFileAloneGives)
{
    const QString dir = test::make_temp_dir(QStringLiteral("stamps"));
    QStringList paths;
    for (const char* name : {"Chloé: “Déjà” 🎧.mp3", "b.flac", "sub/c.mp3"}) {
        const QString path = QDir(dir).filePath(QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).path());
        test::write_file(path, QByteArray(std::strlen(name), 'x'));
        paths << path;
    }
    paths << QDir(dir).filePath(QStringLiteral("missing.mp3")) << QDir(dir).filePath(QStringLiteral("sub"))
          << dir + QStringLiteral("/./b.flac") << QStringLiteral("/elsewhere/a.mp3");
#ifdef Q_OS_UNIX
    ASSERT_EQ(symlink("b.flac", QFile::encodeName(QDir(dir).filePath(QStringLiteral("link.flac")))), 0);
    paths << QDir(dir).filePath(QStringLiteral("link.flac"));
#endif
    for (const QString& folder : {dir, dir + QStringLiteral("/"), QDir(dir).filePath(QStringLiteral("missing"))}) {
        const FolderStamps stamps(folder);
        for (const QString& path : paths)
            EXPECT_EQ(stamps.of(path), file_stamp(path)) << qPrintable(path);
    }
    EXPECT_TRUE(FolderStamps(dir).of(paths.front()).has_value());
    EXPECT_FALSE(FolderStamps(dir).of(QDir(dir).filePath(QStringLiteral("sub"))).has_value());
}
