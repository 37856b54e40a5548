// selvane-cli autosort: the plan, moves and copies into tag folders, and the
// window's log line.
#include "support/editor_fixtures.h"
#include "support/mount_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

struct Library {
    QString src = test::make_temp_dir(QStringLiteral("Sammlung Ä"));
    QString dst = test::make_temp_dir(QStringLiteral("Stick Ж"));
    QString acdc, bare, house;
    Library()
    {
        acdc = test::tagged_mp3(src, QStringLiteral("Back in Black.mp3"),
                                {{"artist", "AC/DC"}, {"genre", "Rock"}, {"date", "1980"}});
        bare = test::tagged_mp3(src, QString::fromUtf8("東京 Nights 🎧🔥.mp3"), {});
        house = test::tagged_mp3(src, QString::fromUtf8("Café del Mar – Niño’s \"Edit\": 01.mp3"),
                                 {{"artist", QString::fromUtf8("Земфира")}, {"genre", "..Deep: House.."}});
    }
    QString at(const QString& folders, const QString& file) const
    {
        return QDir(dst).filePath(folders + QLatin1Char('/') + QFileInfo(file).fileName());
    }
};

} // namespace

TEST(CliAutosort, DryRunPrintsThePlanAndMovesNothing)
{
    const Library lib;
    const auto r = run_cli({"--lang", "en", "autosort", "--to", lib.dst, "--dry-run", lib.acdc, lib.bare});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2 file(s) will be moved:\n  Back in Black.mp3\n    → ") +
                         lib.at("Rock/AC_DC", lib.acdc) + QString::fromUtf8("\n  東京 Nights 🎧🔥.mp3\n    → ") +
                         lib.at("Unknown/Unknown", lib.bare) + QLatin1Char('\n'));
    EXPECT_TRUE(QFileInfo::exists(lib.acdc));
    EXPECT_TRUE(QDir(lib.dst).isEmpty());
}

TEST(CliAutosort, MovesIntoTagFoldersAndNeverOverwrites)
{
    const Library lib;
    auto r = run_cli({"--lang", "en", "autosort", "--to", lib.dst, lib.acdc, lib.bare, lib.house});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 3 file(s) moved\n"));
    EXPECT_EQ(read_tags(lib.at("Rock/AC_DC", lib.acdc)).value("artist"), QStringLiteral("AC/DC"));
    EXPECT_TRUE(QFileInfo::exists(lib.at("Unknown/Unknown", lib.bare)));
    EXPECT_TRUE(QFileInfo::exists(lib.at(QString::fromUtf8("Deep_ House/Земфира"), lib.house)));
    EXPECT_TRUE(QDir(lib.src).isEmpty());

    // Sorting the sorted files again leaves them in place and counts them as moved.
    const QString sorted = lib.at("Rock/AC_DC", lib.acdc);
    r = run_cli({"--lang", "en", "autosort", "--to", lib.dst, sorted});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 1 file(s) moved\n"));
    EXPECT_TRUE(QFileInfo::exists(sorted));

    // A file whose place is taken stays where it is; the one there is kept.
    const QString twin = test::tagged_mp3(lib.src, QStringLiteral("Back in Black.mp3"),
                                          {{"artist", "AC/DC"}, {"genre", "Rock"}, {"title", "Twin"}});
    r = run_cli({"--lang", "en", "autosort", "--to", lib.dst, twin, QDir(lib.src).filePath("missing.mp3")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 0 file(s) moved, 1 error(s)\n"));
    EXPECT_TRUE(r.err.contains(sorted + QStringLiteral(": "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no such file"))) << r.err.toStdString();
    EXPECT_EQ(read_tags(twin).value("title"), QStringLiteral("Twin"));
    EXPECT_TRUE(read_tags(sorted).value("title").isEmpty());

    // A folder stands for its files: the twin's folder, with the twin alone.
    r = run_cli({"--lang", "en", "autosort", "--dry-run", "--to", lib.dst, lib.src});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Back in Black.mp3"))) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("no such file"))) << r.err.toStdString();
}

TEST(CliAutosort, NamesEachFailedFileWithItsReason)
{
    const Library lib;
    const QString locked_dir = test::make_temp_dir(QStringLiteral("Schreibgeschützt"));
    const QString stuck = test::tagged_mp3(locked_dir, QString::fromUtf8("Ночной экспресс (Extended Mix).mp3"),
                                           {{"genre", "Techno"}, {"artist", QString::fromUtf8("Kölsch")}});
    // Root ignores a folder's mode; an immutable folder binds root too.
    test::LockedFolder locked(locked_dir);
    if (!locked.locked())
        GTEST_SKIP() << locked.skip_reason().toStdString();
    // Two files of one name for one place.
    const QString other = test::make_temp_dir(QStringLiteral("Andere"));
    const QString moved_first = QDir(other).filePath(QStringLiteral("Back in Black.mp3"));
    ASSERT_TRUE(QFile::rename(lib.acdc, moved_first));
    const QString twin = test::tagged_mp3(lib.src, QStringLiteral("Back in Black.mp3"),
                                          {{"artist", "AC/DC"}, {"genre", "Rock"}, {"title", "Twin"}});

    const auto r = run_cli({"--lang", "en", "autosort", "--to", lib.dst, moved_first, stuck, twin, lib.bare});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 2 file(s) moved, 2 error(s)\n"));
    const QStringList err = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 2) << r.err.toStdString();
    // The source that could not leave its folder is named once, with the reason.
    EXPECT_TRUE(err[0].startsWith(QStringLiteral("selvane-cli: autosort: ") + stuck + QStringLiteral(": ")))
        << err[0].toStdString();
    EXPECT_EQ(err[0].count(stuck), 1) << err[0].toStdString();
    // A file whose place is taken: the file, then the target that is taken.
    EXPECT_EQ(err[1], QStringLiteral("selvane-cli: autosort: ") + twin + QStringLiteral(": ") +
                          lib.at("Rock/AC_DC", twin) + QStringLiteral(": File exists"));
    EXPECT_TRUE(QFileInfo::exists(stuck));
    EXPECT_EQ(read_tags(twin).value("title"), QStringLiteral("Twin"));
    // The folders made for the file that stayed are gone again.
    EXPECT_EQ(QDir(lib.dst).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Rock"), QStringLiteral("Unknown")}));
}

TEST(CliAutosort, CopiesWithAPatternAndKeepsTheSources)
{
    const Library lib;
    const auto r = run_cli(
        {"--lang", "en", "autosort", "--to", lib.dst, "--copy", "--pattern", "  {year}/{title}  ", lib.acdc, lib.bare});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 2 file(s) copied\n"));
    EXPECT_TRUE(QFileInfo::exists(lib.acdc));
    EXPECT_TRUE(QFileInfo::exists(lib.bare));
    EXPECT_EQ(test::read_file(lib.at("1980/Back in Black", lib.acdc)), test::read_file(lib.acdc));
    EXPECT_EQ(test::read_file(lib.at(QString::fromUtf8("_/東京 Nights 🎧🔥"), lib.bare)), test::read_file(lib.bare));
}

TEST(CliAutosort, APatternThatClimbsStaysInsideTheDestination)
{
    // Deep enough that "../../.." would still land inside the test's folder.
    const QString root = test::make_temp_dir(QStringLiteral("Wurzel"));
    const QString dst = QDir(root).filePath(QStringLiteral("a/b/Stick"));
    QDir(root).mkpath(QStringLiteral("in"));
    const QString file = test::tagged_mp3(QDir(root).filePath(QStringLiteral("in")), QStringLiteral("Intro.mp3"), {});
    const auto r = run_cli({"--lang", "en", "autosort", "--pattern", "../../..", "--to", dst, file});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Auto-Sort: 1 file(s) moved\n"));
    // Every level of the pattern is dropped: the file lies right in the destination.
    EXPECT_TRUE(QFileInfo::exists(QDir(dst).filePath(QStringLiteral("Intro.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a"), QStringLiteral("in")}));
    EXPECT_TRUE(QDir(QDir(root).filePath(QStringLiteral("in"))).isEmpty());
    EXPECT_EQ(QDir(QDir(root).filePath(QStringLiteral("a"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("b")});
}

TEST(CliAutosort, UsageErrors)
{
    const Library lib;
    for (const QStringList& args : {QStringList{"autosort", lib.acdc}, QStringList{"autosort", "--to", lib.dst},
                                    QStringList{"autosort", "--to", lib.acdc, lib.bare},
                                    QStringList{"autosort", "--to", lib.dst, "--move", lib.acdc}}) {
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(lib.acdc));
}
