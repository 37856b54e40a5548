// Auto-sort without widgets: folder names from tags, the plan, and carrying
// it out on real files without ever replacing one.
#include "editor/logic/auto_sort.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/mount_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

class AutoSort : public ::testing::Test {
protected:
    void SetUp() override { set_current_lang(QStringLiteral("en")); }
    void TearDown() override { set_current_lang(QStringLiteral("de")); }
};

QStringList files_below(const QString& dir)
{
    QStringList out;
    for (const QFileInfo& f :
         QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (f.isDir())
            for (const QString& inner : files_below(f.filePath()))
                out << f.fileName() + QLatin1Char('/') + inner;
        else
            out << f.fileName();
    }
    return out;
}

} // namespace

TEST_F(AutoSort, FolderNamesFromTags)
{
    struct Case {
        const char* pattern;
        TagRecord tags;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"{genre}/{artist}", {}, "a.mp3", "Unknown/Unknown"},
        {"{genre}/{artist}", {{"genre", ""}, {"artist", "AC/DC"}}, "a.mp3", "Unknown/AC_DC"},
        {"{genre}/{year}", {{"genre", ".."}}, "a.mp3", "_/_"},
        {"{year}/{genre}", {{"date", "2021-05-03"}, {"genre", " ...Deep House... "}}, "a.mp3", "2021-05-03/Deep House"},
        {"{artist}", {{"artist", "DJ \"Koze\": <Pick|Up>? *\\ Café"}}, "a.mp3", "DJ _Koze__ _Pick_Up__ __ Café"},
        {"{artist} - {title}", {{"artist", "Земфира"}, {"title", "Хочешь?\tLive"}}, "a.mp3", "Земфира - Хочешь__Live"},
        {"{title}", {}, "東京 Nights 🎧🔥.remix.mp3", "東京 Nights 🎧🔥.remix"},
        {"{title}", {}, "...mp3", "_"},
        {"{genre}/{key}/{genre}", {{"genre", "Techno"}, {"key", "Am"}}, "a.mp3", "Techno/{key}/Techno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(fill_sort_pattern(QString::fromUtf8(c.pattern), c.tags,
                                    QStringLiteral("/music/") + QString::fromUtf8(c.file)),
                  QString::fromUtf8(c.expected));
    }
    // The folder for a missing value is named in the interface language;
    // German keeps its old name.
    const struct {
        const char* lang;
        const char* expected;
    } langs[] = {{"de", "Unbekannt/Unbekannt"}, {"ru", "Неизвестно/Неизвестно"}, {"en", "Unknown/Unknown"}};
    for (const auto& l : langs) {
        set_current_lang(QString::fromLatin1(l.lang));
        EXPECT_EQ(fill_sort_pattern(QStringLiteral("{genre}/{artist}"), {}, QStringLiteral("/music/a.mp3")),
                  QString::fromUtf8(l.expected))
            << l.lang;
    }
}

TEST_F(AutoSort, PlanJoinsDestinationPatternAndTheFileName)
{
    test::TableSource tags;
    const QString a = QString::fromUtf8("/music/in/Intro: Theme.mp3");
    const QString b = QString::fromUtf8("/music/in/Ночной экспресс (Extended Mix).WAV");
    tags.records[a] = {{"genre", "House"}, {"artist", "Kölsch"}};
    struct Case {
        const char* pattern;
        QStringList targets;
    };
    const Case cases[] = {
        // Blanks only: the default pattern.
        {"   ", {"/usb/House/Kölsch/Intro: Theme.mp3", "/usb/Unknown/Unknown/Ночной экспресс (Extended Mix).WAV"}},
        // A leading or doubled separator stays below the destination.
        {" /{artist}//{genre} ",
         {"/usb/Kölsch/House/Intro: Theme.mp3", "/usb/Unknown/Unknown/Ночной экспресс (Extended Mix).WAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto plan = auto_sort_plan({a, b}, QStringLiteral("/usb/"), QString::fromUtf8(c.pattern), tags.source());
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[0].source, a);
        EXPECT_EQ(plan[1].source, b);
        EXPECT_EQ((QStringList{plan[0].target, plan[1].target}), c.targets);
    }
    const auto plan = auto_sort_plan({a}, QStringLiteral("/usb"), QString(), tags.source());
    EXPECT_EQ(auto_sort_preview_text(plan),
              QStringLiteral("  Intro: Theme.mp3\n    → /usb/House/Kölsch/Intro: Theme.mp3\n"));
}

TEST_F(AutoSort, NoPatternOrValueLeavesTheDestination)
{
    const QString destination = QStringLiteral("/usb/Stick");
    const QString file = QStringLiteral("/music/in/a.mp3");
    // How each value ends up as a name: {genre} and {artist} fall back to
    // "Unknown" when empty (in English, as the fixture runs).
    struct Value {
        const char* tag;
        const char* name;
    };
    const Value values[] = {{"..", "_"}, {".", "_"}, {"a/b", "a_b"}, {"a\\b", "a_b"}, {"", "Unknown"}};
    // The levels below the destination, %1 standing for the value's name.
    struct Pattern {
        const char* pattern;
        const char* levels;
    };
    const Pattern patterns[] = {
        {"../../..", ""},
        {"/abs/{artist}", "abs/%1/"},
        {"{artist}/../x", "%1/x/"},
        {"{artist}/./{album}", "%1/{album}/"},
        {"", "%1/%1/"},
    };
    for (const Pattern& p : patterns)
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(p.pattern) + " with " + v.tag);
            test::TableSource tags;
            const QString value = QString::fromUtf8(v.tag);
            tags.records[file] = {{"genre", value}, {"artist", value}, {"date", value}, {"title", value}};
            const auto plan = auto_sort_plan({file}, destination, QString::fromUtf8(p.pattern), tags.source());
            ASSERT_EQ(plan.size(), 1u);
            const QString target = plan[0].target;
            EXPECT_TRUE(lies_below(target, destination)) << target.toStdString();
            EXPECT_FALSE(QDir(destination).relativeFilePath(target).startsWith(QStringLiteral("..")))
                << target.toStdString();
            EXPECT_EQ(target, destination + QLatin1Char('/') +
                                  QString::fromUtf8(p.levels).replace(QStringLiteral("%1"), QString::fromUtf8(v.name)) +
                                  QStringLiteral("a.mp3"));
        }

    // Blank-and-dot levels go, a backslash typed in the pattern separates
    // levels as "/" does, and other text is kept as typed.
    const TagRecord tags = {{"genre", "Techno"}};
    EXPECT_EQ(sort_folder_levels(QStringLiteral(" .. /./{genre}\\ ... /x.y/"), tags, file),
              (QStringList{QStringLiteral("Techno"), QStringLiteral("x.y")}));
}

TEST_F(AutoSort, BelowMeansStrictlyInsideAfterCleaning)
{
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    };
    const Case cases[] = {
        {"/usb/Stick/a.mp3", "/usb/Stick", true},
        {"/usb/Stick/x/../a.mp3", "/usb/Stick/", true},
        {"/usb/Stick", "/usb/Stick", false},
        {"/usb/Stick/.", "/usb/Stick", false},
        {"/usb/Stick/../a.mp3", "/usb/Stick", false},
        {"/usb/Sticker/a.mp3", "/usb/Stick", false},
        {"/a.mp3", "/", true},
        {"in/a.mp3", "in", true},
        {"in/../../a.mp3", "in", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(lies_below(QString::fromUtf8(c.path), QString::fromUtf8(c.folder)), c.below);
    }
}

TEST_F(AutoSort, ATargetOutsideItsDestinationIsRefusedAndNothingMoves)
{
    const QString root = test::make_temp_dir(QStringLiteral("Wurzel"));
    const QString dst = QDir(root).filePath(QStringLiteral("Stick"));
    QDir(root).mkpath(QStringLiteral("in"));
    const QString src = QDir(root).filePath(QStringLiteral("in/Intro.mp3"));
    test::write_file(src, "intro");
    const QString outside = QDir(root).filePath(QStringLiteral("out/Intro.mp3"));
    for (const SortMode mode : {SortMode::Move, SortMode::Copy}) {
        SCOPED_TRACE(mode == SortMode::Move ? "move" : "copy");
        const std::vector<SortStep> plan = {{src, dst + QStringLiteral("/../out/Intro.mp3"), dst}};
        const SortOutcome outcome = run_auto_sort(plan, mode);
        EXPECT_EQ(outcome.done, 0);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_TRUE(outcome.placed.empty());
        ASSERT_EQ(outcome.failures.size(), 1);
        EXPECT_TRUE(outcome.failures[0].startsWith(src + QStringLiteral(": ")) &&
                    outcome.failures[0].contains(QStringLiteral("outside the destination")))
            << outcome.failures[0].toStdString();
        EXPECT_EQ(test::read_file(src), QByteArray("intro"));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(outside).path()));
    }
}

TEST_F(AutoSort, MoveAndCopyNeverReplaceAndCountFilesInPlace)
{
    const QString src = test::make_temp_dir(QStringLiteral("Sammlung"));
    const QString dst = test::make_temp_dir(QStringLiteral("Stick"));
    test::TableSource tags;
    QStringList files;
    for (const QString& name : {QStringLiteral("Intro: Theme.mp3"), QString::fromUtf8("東京 Nights 🎧🔥.mp3")}) {
        files << QDir(src).filePath(name);
        test::write_file(files.last(), name.toUtf8());
        tags.records[files.last()] = {{"genre", "Techno"}, {"artist", QString::fromUtf8("Ласковый май")}};
    }
    // Two files of one name for one folder: the second is refused.
    const QString other = test::make_temp_dir(QStringLiteral("Andere"));
    files << QDir(other).filePath(QStringLiteral("Intro: Theme.mp3"));
    test::write_file(files.last(), "second intro");
    tags.records[files.last()] = tags.records[files.first()];

    for (const SortMode mode : {SortMode::Copy, SortMode::Move}) {
        SCOPED_TRACE(mode == SortMode::Move ? "move" : "copy");
        // The copies of the first round occupy the targets of the moves.
        const QString target_dir = mode == SortMode::Copy ? dst : test::make_temp_dir(QStringLiteral("Stick2"));
        const auto plan = auto_sort_plan(files, target_dir, QString(), tags.source());
        const SortOutcome outcome = run_auto_sort(plan, mode);
        EXPECT_EQ(outcome.done, 2);
        EXPECT_EQ(outcome.errors, 1);
        ASSERT_EQ(outcome.placed.size(), 2u);
        EXPECT_EQ(outcome.placed[0].target, plan[0].target);
        EXPECT_EQ(outcome.placed[1].target, plan[1].target);
        ASSERT_EQ(outcome.failures.size(), 1);
        EXPECT_TRUE(outcome.failures[0].startsWith(plan[2].target + QStringLiteral(": ")))
            << outcome.failures[0].toStdString();
        EXPECT_EQ(test::read_file(plan[0].target), QByteArray("Intro: Theme.mp3"));
        EXPECT_EQ(test::read_file(files[2]), QByteArray("second intro"));
        EXPECT_EQ(QFileInfo::exists(files[0]), mode == SortMode::Copy);
        EXPECT_EQ(auto_sort_summary(outcome, mode), mode == SortMode::Move
                                                        ? QStringLiteral("Auto-Sort: 2 file(s) moved, 1 error(s)\n")
                                                        : QStringLiteral("Auto-Sort: 2 file(s) copied, 1 error(s)\n"));
    }
    EXPECT_EQ(files_below(dst), (QStringList{QString::fromUtf8("Techno/Ласковый май/Intro: Theme.mp3"),
                                             QString::fromUtf8("Techno/Ласковый май/東京 Nights 🎧🔥.mp3")}));

    // The copies sorted again into the tree they occupy: a move leaves them
    // and counts them as done, a copy counts each as an error.
    QStringList sorted;
    for (const QString& f : files_below(dst))
        sorted << QDir(dst).filePath(f);
    for (const QString& f : sorted)
        tags.records[f] = tags.records[files.first()];
    const auto again = auto_sort_plan(sorted, dst, QString(), tags.source());
    const SortOutcome copied = run_auto_sort(again, SortMode::Copy);
    EXPECT_EQ(copied.done, 0);
    EXPECT_EQ(copied.errors, 2);
    const SortOutcome moved = run_auto_sort(again, SortMode::Move);
    EXPECT_EQ(moved.done, 2);
    EXPECT_EQ(moved.errors, 0);
    EXPECT_EQ(moved.placed.size(), 2u);
    EXPECT_EQ(files_below(dst).size(), 2);
    EXPECT_EQ(auto_sort_summary(moved, SortMode::Move), QStringLiteral("Auto-Sort: 2 file(s) moved\n"));
}

TEST_F(AutoSort, AFailedMoveIsNamedAndTheEmptyFoldersItMadeGo)
{
    const QString src = test::make_temp_dir(QStringLiteral("Sammlung"));
    const QString other = test::make_temp_dir(QStringLiteral("Andere"));
    const QString locked_dir = test::make_temp_dir(QStringLiteral("Schreibgeschützt Ж"));
    const QString dst = test::make_temp_dir(QStringLiteral("Stick"));
    // There before the run: stays, empty as it is.
    ASSERT_TRUE(QDir(dst).mkpath(QStringLiteral("Techno")));
    test::TableSource tags;
    const auto file = [&](const QString& dir, const QString& name, const QString& genre, const QString& artist) {
        const QString path = QDir(dir).filePath(name);
        test::write_file(path, name.toUtf8());
        tags.records[path] = {{"genre", genre}, {"artist", artist}};
        return path;
    };
    const QString intro = file(src, QStringLiteral("Intro: Theme.mp3"), "House", QString::fromUtf8("Kölsch"));
    // Into a folder the first file made: it stays, holding that file.
    const QString tokyo =
        file(locked_dir, QString::fromUtf8("東京 Nights 🎧🔥.mp3"), "House", QString::fromUtf8("Kölsch"));
    // Below the folder that was there: only the new level goes.
    const QString cafe =
        file(locked_dir, QString::fromUtf8("Café del Mar – Niño’s \"Edit\".mp3"), "Techno", QString::fromUtf8("Ласковый май"));
    // Two new levels, both go.
    const QString night = file(locked_dir, QString::fromUtf8("Ночной экспресс.mp3"), "Deep", QString::fromUtf8("Земфира"));
    // Its place is taken by the first file: the target is named.
    const QString twin = file(other, QStringLiteral("Intro: Theme.mp3"), "House", QString::fromUtf8("Kölsch"));
    test::LockedFolder locked(locked_dir);
    if (!locked.locked())
        GTEST_SKIP() << locked.skip_reason().toStdString();

    const auto plan = auto_sort_plan({intro, tokyo, cafe, night, twin}, dst, QString(), tags.source());
    const SortOutcome outcome = run_auto_sort(plan, SortMode::Move);
    EXPECT_EQ(outcome.done, 1);
    EXPECT_EQ(outcome.errors, 4);
    ASSERT_EQ(outcome.unplaced.size(), 4u);
    ASSERT_EQ(outcome.failures.size(), 4);
    QStringList texts = auto_sort_failure_texts(outcome);
    const QStringList lines = auto_sort_failure_lines(outcome).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(texts.size(), 4);
    ASSERT_EQ(lines.size(), 4);
    const QStringList sources{tokyo, cafe, night};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        EXPECT_EQ(outcome.unplaced[std::size_t(i)].source, sources[i]);
        // The source cannot be removed from its folder: it is the path named,
        // once.
        EXPECT_TRUE(outcome.failures[i].startsWith(sources[i] + QStringLiteral(": "))) << outcome.failures[i].toStdString();
        EXPECT_EQ(texts[i], outcome.failures[i]);
        EXPECT_EQ(lines[i], QStringLiteral("  ✗ ") + QFileInfo(sources[i]).fileName() + QStringLiteral(": ") +
                                outcome.failures[i]);
        EXPECT_EQ(test::read_file(sources[i]), QFileInfo(sources[i]).fileName().toUtf8());
    }
    EXPECT_EQ(outcome.unplaced[3].source, twin);
    EXPECT_EQ(texts[3], twin + QStringLiteral(": ") + plan[4].target + QStringLiteral(": File exists"));
    EXPECT_EQ(lines[3], QStringLiteral("  ✗ Intro: Theme.mp3: ") + plan[4].target + QStringLiteral(": File exists"));
    EXPECT_EQ(test::read_file(twin), QByteArray("Intro: Theme.mp3"));

    QStringList folders;
    QDirIterator it(dst, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(dst).relativeFilePath(it.next());
    folders.sort();
    EXPECT_EQ(folders, (QStringList{QStringLiteral("House"), QString::fromUtf8("House/Kölsch"), QStringLiteral("Techno")}));
    EXPECT_EQ(files_below(dst), QStringList{QString::fromUtf8("House/Kölsch/Intro: Theme.mp3")});
}
