// The loaded list and its shown view: scan, filter, the twenty sorts, rows,
// colours and the summary lines.

#include "editor/logic/file_list.h"
#include "i18n/catalogue.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

QStringList names_of(const QStringList& paths)
{
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    return names;
}

QString touch(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    test::write_file(path, "x");
    return path;
}

} // namespace

TEST(FileListScan, TakesLowerAndUpperExtensionsInCodePointOrderWithoutPartialsOrSubfolders)
{
    const QString dir = test::make_temp_dir(QStringLiteral("scan"));
    for (const char* name :
         {"a.mp3", "B.MP3", "c.Mp3", "d.aif", ".Ёлка: “Intro”.wav", ".b.part-Xy12Z9.mp3", "Ночь.flac", "notes.txt",
          "Ночь - 😀.mp3", "Ночь - ！.mp3"})
        touch(dir, QString::fromUtf8(name));
    QDir(dir).mkdir(QStringLiteral("sub"));
    touch(dir + QStringLiteral("/sub"), QStringLiteral("e.mp3"));

    const QStringList loaded = scan_id3_folder(dir, Qt::CaseSensitive);
    // U+FF01 comes before the emoji by code point, after it in UTF-16.
    EXPECT_EQ(names_of(loaded), (QStringList{QString::fromUtf8(".Ёлка: “Intro”.wav"), "B.MP3", "a.mp3",
                                             QString::fromUtf8("Ночь - ！.mp3"), QString::fromUtf8("Ночь - 😀.mp3"),
                                             QString::fromUtf8("Ночь.flac")}));
    // The "Name ↑" view puts a before B, the loaded order keeps B first.
    EXPECT_EQ(names_of(sort_files(loaded, SortOption::NameAsc, {})),
              (QStringList{QString::fromUtf8(".Ёлка: “Intro”.wav"), "a.mp3", "B.MP3", QString::fromUtf8("Ночь - ！.mp3"),
                           QString::fromUtf8("Ночь - 😀.mp3"), QString::fromUtf8("Ночь.flac")}));
    // Where case is ignored, the mixed-case name is found once.
    const QStringList folded = scan_id3_folder(dir, Qt::CaseInsensitive);
    EXPECT_EQ(folded.size(), 7);
    EXPECT_EQ(folded.count(QDir(dir).filePath("c.Mp3")), 1);
}

TEST(FileListScan, SourceSummaryNamesTheFolderOrCountsFolders)
{
    EXPECT_EQ(source_summary({}).text, _(QStringLiteral("id3_src_no_files_found")));
    EXPECT_FALSE(source_summary({}).found);
    const SourceSummary one = source_summary({"/m/Café/a.mp3", "/m/Café/b.mp3", "/m/Café/c.wav"});
    EXPECT_TRUE(one.found);
    EXPECT_EQ(one.text, _("id3_src_summary", {{"n", 3}, {"loc", QString::fromUtf8("/m/Café")}}));
    EXPECT_EQ(source_summary({"/m/a/1.mp3", "/m/b/2.mp3", "/m/a/3.mp3"}).text,
              _("id3_src_summary", {{"n", 3}, {"loc", _("id3_src_multi_folders", {{"n", 2}})}}));
}

TEST(FileListFilter, MatchesNamesAndTagValuesAndKeepsTrailingBlanks)
{
    const QString dir = test::make_temp_dir(QStringLiteral("filter"));
    const QStringList files{
        test::tagged_mp3(dir, QString::fromUtf8("Café del Mar – Niño’s \"Edit\".MP3"), {{"genre", "Deep House"}}),
        test::tagged_mp3(dir, QString::fromUtf8("Ночной экспресс.mp3"), {{"genre", "House Classics"}}),
        test::tagged_mp3(dir, QString::fromUtf8("東京 Nights 🎧.mp3"), {{"artist", QString::fromUtf8("Пётр")}}),
        test::tagged_mp3(dir, QStringLiteral("Intro: Theme.mp3"), {{"rg_gain", "-6.20 dB"}}),
    };
    struct Case {
        const char* filter;
        QList<int> shown;
    };
    const QList<Case> cases{
        {"", {0, 1, 2, 3}}, {"mp3", {0, 1, 2, 3}}, {"house", {0, 1}}, {"house ", {1}}, {"НОЧНОЙ", {1}}, {"пётр", {2}},
        {"🎧", {2}},         {"-6.20", {3}},        {"\"edit\"", {0}}, {"techno", {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (int i : c.shown)
            expected << files.at(i);
        EXPECT_EQ(filter_files(files, QString::fromUtf8(c.filter), read_tags), expected) << c.filter;
    }
}

TEST(FileListFilter, ReadsTagsOnlyWhereTheNameDoesNotMatch)
{
    test::TableSource table;
    filter_files({"/m/house anthem.mp3", "/m/other.mp3", "/m/deep house.wav"}, QStringLiteral("house"), table.source());
    EXPECT_EQ(table.asked, 1);
}

TEST(FileListSort, NumberKeysCountBlanksAroundAndNonNumbersAsZero)
{
    // The BPM example: empty and "abc" count as 0 and keep their load order.
    test::TableSource t;
    t.records = {{"/1", {{"bpm", "128"}}}, {"/2", {}}, {"/3", {{"bpm", "abc"}}}, {"/4", {{"bpm", " 95 "}}}};
    const QStringList loaded{"/1", "/2", "/3", "/4"};
    EXPECT_EQ(sort_files(loaded, SortOption::BpmAsc, t.source()), (QStringList{"/2", "/3", "/4", "/1"}));
    // Descending is stable too, not the reverse of ascending.
    EXPECT_EQ(sort_files(loaded, SortOption::BpmDesc, t.source()), (QStringList{"/1", "/4", "/2", "/3"}));

    // A decimal comma as another program wrote it is the number it stands for.
    t.records = {{"/1", {{"bpm", "128,5"}}}, {"/2", {{"bpm", "128.25"}}}, {"/3", {{"bpm", "96,0"}}}};
    EXPECT_EQ(sort_files({"/1", "/2", "/3"}, SortOption::BpmAsc, t.source()), (QStringList{"/3", "/2", "/1"}));

    t.records = {{"/1", {{"tracknumber", "2"}}}, {"/2", {{"tracknumber", "3/12"}}}};
    EXPECT_EQ(sort_files({"/1", "/2"}, SortOption::TrackAsc, t.source()), (QStringList{"/2", "/1"}));
}

TEST(FileListSort, EveryOptionSortsByItsFieldAndDirection)
{
    struct Case {
        SortOption option;
        const char* field;
        QStringList values; // of /0, /1, /2 in load order
        QStringList expected;
    };
    const QList<Case> cases{
        {SortOption::Title, "title", {"b", "", "A"}, {"/1", "/2", "/0"}},
        {SortOption::Artist, "artist", {"Ärzte", "Zed", "abba"}, {"/2", "/1", "/0"}},
        {SortOption::Album, "album", {"x", "X", "w"}, {"/2", "/0", "/1"}},
        {SortOption::AlbumArtist, "albumartist", {"b", "a", "b"}, {"/1", "/0", "/2"}},
        {SortOption::YearAsc, "date", {"2005", "1999", "2005-03-01"}, {"/1", "/0", "/2"}},
        {SortOption::YearDesc, "date", {"2005", "1999", "2005-03-01"}, {"/2", "/0", "/1"}},
        {SortOption::TrackDesc, "tracknumber", {"2", "10", "9"}, {"/1", "/2", "/0"}},
        {SortOption::Genre, "genre", {"Techno", "house", "Ambient"}, {"/2", "/1", "/0"}},
        {SortOption::Key, "key", {"Am", "8A", "C#m"}, {"/1", "/0", "/2"}},
        {SortOption::EnergyAsc, "energy", {"5", "1", "3"}, {"/1", "/2", "/0"}},
        {SortOption::EnergyDesc, "energy", {"5", "1", "3"}, {"/0", "/2", "/1"}},
        {SortOption::RatingAsc, "rating", {"4", "", "2"}, {"/1", "/2", "/0"}},
        {SortOption::RatingDesc, "rating", {"4", "", "2"}, {"/0", "/2", "/1"}},
        {SortOption::Comment, "comment", {"z", "Y", "x"}, {"/2", "/1", "/0"}},
        {SortOption::Camelot, "title", {"c", "b", "a"}, {"/0", "/1", "/2"}},
    };
    for (const Case& c : cases) {
        test::TableSource t;
        for (int i = 0; i < 3; ++i)
            t.records.insert(QStringLiteral("/%1").arg(i), {{c.field, c.values.at(i)}});
        EXPECT_EQ(sort_files({"/0", "/1", "/2"}, c.option, t.source()), c.expected) << int(c.option);
    }
}

TEST(FileListSort, SameNamesInTwoFoldersKeepChooserOrderBothWays)
{
    const QStringList loaded{"/b/Track.mp3", "/a/track.mp3", "/c/Zeta.mp3", "/d/Ёж.mp3"};
    EXPECT_EQ(sort_files(loaded, SortOption::NameAsc, {}),
              (QStringList{"/b/Track.mp3", "/a/track.mp3", "/c/Zeta.mp3", "/d/Ёж.mp3"}));
    EXPECT_EQ(sort_files(loaded, SortOption::NameDesc, {}),
              (QStringList{"/d/Ёж.mp3", "/c/Zeta.mp3", "/b/Track.mp3", "/a/track.mp3"}));
}

TEST(FileListSort, OptionsAreKnownByTheirShownText)
{
    const QStringList texts = sort_option_texts();
    ASSERT_EQ(texts.size(), 20);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(sort_option_from_text(texts.at(i)), std::optional(static_cast<SortOption>(i)));
    EXPECT_EQ(sort_option_from_text(QStringLiteral("Name")), std::nullopt);
}

TEST(FileListRows, TextColourAndNavigation)
{
    EXPECT_EQ(row_text("/m/Ночь: “Dub”.mp3", "4:05"), QString::fromUtf8("  Ночь: “Dub”.mp3  [4:05]"));
    EXPECT_EQ(row_text("/m/a.wav", ""), QStringLiteral("  a.wav"));

    EXPECT_EQ(row_colour_name(row_colour({{"title", "T"}, {"artist", "A"}})), QStringLiteral("#000000"));
    EXPECT_EQ(row_colour_name(row_colour({{"title", "T"}, {"artist", "  "}})), QStringLiteral("#1E55BB"));
    EXPECT_EQ(row_colour_name(row_colour({{"title", " \t"}})), QStringLiteral("#CC2200"));

    struct Nav {
        int rows, selected, active;
        bool up;
        int expected;
    };
    for (const Nav& n : QList<Nav>{{0, -1, 0, false, -1},
                                   {5, 2, 0, true, 1},
                                   {5, 2, 0, false, 3},
                                   {5, -1, 3, false, 4},
                                   {5, 0, 0, true, 0},
                                   {5, 4, 4, false, 4}})
        EXPECT_EQ(nav_target(n.rows, n.selected, n.active, n.up), n.expected)
            << n.rows << " " << n.selected << " " << n.active << " " << n.up;
}

TEST(FileListSummary, StatisticsAndBatchStatusCountTheLoadedList)
{
    test::TableSource t;
    const TagRecord full{{"bpm", "128"}, {"key", "8A"}, {"genre", "House"}};
    t.records = {{"/1", full}, {"/2", full}, {"/3", full}};
    EXPECT_EQ(stats_text({}, t.source()), QString());
    EXPECT_EQ(stats_text({"/1", "/2", "/3"}, t.source()),
              _("stats_summary", {{"n", 3}, {"summary", _("stats_all_filled")}}));
    t.records["/1"].insert("bpm", " ");
    t.records["/2"].remove("genre");
    t.records["/3"].insert("genre", "");
    EXPECT_EQ(stats_text({"/1", "/2", "/3"}, t.source()),
              _("stats_summary", {{"n", 3},
                                  {"summary", _("stats_no_bpm", {{"n", 1}}) + QString::fromUtf8("  ·  ") +
                                                  _("stats_no_genre", {{"n", 2}})}}));

    EXPECT_EQ(batch_status_text(0), _("batch_status_no_files"));
    EXPECT_EQ(batch_status_text(7), _("batch_status_ready", {{"n", 7}}));
}
