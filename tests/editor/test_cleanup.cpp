// Library clean-up without widgets: the duplicate key and groups, the
// listing, the genre variants with their proposals, the plan from the
// dialog's rows and its application to real files.
#include "editor/logic/cleanup.h"
#include "i18n/language.h"
#include "support/cleanup_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

class Cleanup : public ::testing::Test {
protected:
    void SetUp() override { set_current_lang(QStringLiteral("en")); }
    void TearDown() override { set_current_lang(QStringLiteral("de")); }
};

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Files in list order, one genre text each, into `table`.
QStringList genres(const QStringList& values, test::TableSource& table)
{
    QStringList files;
    for (int i = 0; i < values.size(); ++i) {
        const QString path = QStringLiteral("/m/%1.mp3").arg(i);
        files << path;
        table.records.insert(path, {{"genre", values.at(i)}});
    }
    return files;
}

} // namespace

TEST_F(Cleanup, DuplicateKeyFoldsSpellingButKeepsEveryScript)
{
    struct Case {
        const char* path;
        const char* title;
        const char* artist;
        const char* key;
    };
    for (const Case& c : {
             Case{"/m/a.mp3", "Café del Mar", "Artist", "cafedelmar|artist"},
             Case{"/m/b.mp3", "cafe-del-mar", "ARTIST!", "cafedelmar|artist"},
             Case{"/m/Sammlung Ä/track.mp3", "", "", "track|"},
             Case{"/m/track.wav", "", "", "track|"},
             Case{"/m/Mix.2024 \"Live\": Teil 2.mp3", "", "", "mix2024liveteil2|"},
             Case{"/m/x.mp3", "ﬁre Ⅳ", "", "fireiv|"},       // ligature and Roman numeral
             Case{"/m/x.mp3", "ＤＪ　Ｍｉｘ", "", "djmix|"},   // full-width forms
             Case{"/m/x.mp3", "🔥 Fire 🔥", "Niño's", "fire|ninos"},
             Case{"/m/x.mp3", "Хочешь?", "Земфира", "хочешь|земфира"},
             Case{"/m/x.mp3", "Straße", "Ёлка", "straße|елка"}, // Ё decomposes like é
             Case{"/m/x.mp3", "東京 Nights", "", "東京nights|"},
         }) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(duplicate_key(u(c.path), {{"title", u(c.title)}, {"artist", u(c.artist)}}), u(c.key));
    }
}

TEST_F(Cleanup, DuplicateGroupsInListOrderWithTwoOrMoreFiles)
{
    test::TableSource table;
    table.records = {
        {"/m/1.mp3", {{"title", u("Café del Mar")}, {"artist", "Artist"}}},
        {"/m/2.mp3", {{"title", u("Хочешь?")}, {"artist", u("Земфира")}}},
        {"/m/3.mp3", {{"title", u("Искала")}, {"artist", u("Земфира")}}},
        {"/m/4.mp3", {{"title", "cafe-del-mar"}, {"artist", "ARTIST!"}}},
        {"/m/track.wav", {}},
        {"/n/track.mp3", {}},
        {"/m/5.mp3", {{"title", u("хочешь")}, {"artist", u("ЗЕМФИРА")}}},
    };
    const QStringList files{"/m/track.wav", "/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/n/track.mp3", "/m/5.mp3"};
    const std::vector<DuplicateGroup> groups = duplicate_groups(files, table.source());
    std::vector<QStringList> paths;
    for (const DuplicateGroup& g : groups) {
        paths.emplace_back();
        for (const DuplicateFile& f : g)
            paths.back() << f.path;
    }
    const std::vector<QStringList> expected{
        {"/m/track.wav", "/n/track.mp3"}, {"/m/1.mp3", "/m/4.mp3"}, {"/m/2.mp3", "/m/5.mp3"}};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(groups[1][1].record.value("artist"), QStringLiteral("ARTIST!"));
    EXPECT_EQ(duplicates_summary(groups), QStringLiteral("3 duplicate group(s), 6 files"));
    EXPECT_TRUE(duplicate_groups({"/m/2.mp3", "/m/3.mp3"}, table.source()).empty());
}

TEST_F(Cleanup, ListingNamesSizeAndFolderAndMarksAFileGoneSince)
{
    const QString dir = test::make_temp_dir(u("Sets: „Ibiza“ 🌴"));
    const QString a = QDir(dir).filePath(u("Café del Mar.mp3"));
    const QString b = QDir(dir).filePath(u("cafe-del-mar (1).mp3"));
    const QString gone = QDir(dir).filePath(u("Без названия.wav"));
    test::write_file(a, QByteArray(3071, 'x'));
    test::write_file(b, QByteArray(1024, 'x'));
    const std::vector<DuplicateGroup> groups{
        {{a, {{"title", u("Café del Mar")}, {"artist", "Energy 52"}}}, {b, {{"title", "cafe del mar"}}}},
        {{gone, {}}, {QDir(dir).filePath(u("Без названия.mp3")), {}}},
    };
    test::write_file(groups[1][1].path, QByteArray(10, 'x'));
    const QString folder = QDir::toNativeSeparators(dir);
    EXPECT_EQ(duplicates_listing(groups),
              u("  Energy 52 — Café del Mar\n"
                "    Café del Mar.mp3  (2 KB)  ") + folder + u("\n"
                "    cafe-del-mar (1).mp3  (1 KB)  ") + folder + u("\n"
                "\n"
                "   — Без названия\n"
                "    Без названия.wav  (—)  ") + folder + u("\n"
                "    Без названия.mp3  (0 KB)  ") + folder + u("\n\n"));
}

TEST_F(Cleanup, TitleCaseKeepsAbbreviationsAndLettersAfterDigitsAndApostrophes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{"deep house", "Deep House"}, Case{"DEEP HOUSE", "DEEP House"}, Case{"TECHNO", "Techno"},
          Case{"hip-hop", "Hip-Hop"}, Case{"r&b", "R&B"}, Case{"EDM", "EDM"}, Case{"uk garage", "Uk Garage"},
          Case{"UK garage", "UK Garage"}, Case{"DJ mix", "DJ Mix"}, Case{"Edm", "Edm"}, Case{"80s", "80s"},
          Case{"80S", "80S"}, Case{"90s HOUSE", "90s House"}, Case{"drum'n'bass", "Drum'n'bass"},
          Case{"Drum'n'Bass", "Drum'n'Bass"}, Case{"drum’N’bass", "Drum’N’bass"},
          Case{"ТЕХНО/электро", "Техно/Электро"}, Case{"ÉLECTRO pop", "Électro Pop"}, Case{"🔥hard", "🔥Hard"},
          Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(genre_title_case(u(c.in)), u(c.out));
    }
}

TEST_F(Cleanup, GenreVariantsCanonicalChoiceAndSuggestions)
{
    struct Case {
        const char* name;
        QStringList genres;
        // "current (count) → proposed" in the order shown.
        QStringList rows;
    };
    const Case cases[] = {
        {"house, HOUSE, House",
         {"house", "HOUSE", "House", "house", "HOUSE", "house", "HOUSE"},
         {u("HOUSE  (3×) → House"), u("house  (3×) → House")}},
        {"two spellings", {"deep HOUSE", "Deep house", "Deep house"},
         {u("Deep house  (2×) → Deep House"), u("deep HOUSE  (1×) → Deep House")}},
        // One spelling alone is not proposed, however it is written.
        {"one spelling not in title case", {"house", "80s", "EDM", "Drum'n'Bass", "house"}, {}},
        {"blanks stripped, empty left out", {"  house ", "", "   ", "house", "House "}, {u("house  (2×) → House")}},
        {"abbreviation and digits kept", {"EDM", "edm", "EDM", "80s", "80S", "80s"},
         {u("80S  (1×) → 80s"), u("edm  (1×) → EDM")}},
        {"single Techno", {"Techno", "Techno"}, {}},
        // Beyond the first plane after U+FF54, unlike UTF-16 order.
        {"sorted by code point",
         {u("🔥 trap"), u("🔥 TRAP"), u("Ёлка"), "zouk", "Zouk", u("ｔｅｃｈｎｏ"), u("Ｔｅｃｈｎｏ"), "ambient",
          "AMBIENT"},
         {u("AMBIENT  (1×) → Ambient"), u("ambient  (1×) → Ambient"), u("zouk  (1×) → Zouk"),
          u("ｔｅｃｈｎｏ  (1×) → Ｔｅｃｈｎｏ"), u("🔥 TRAP  (1×) → 🔥 Trap"), u("🔥 trap  (1×) → 🔥 Trap")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TableSource table;
        const QStringList files = genres(c.genres, table);
        QStringList rows;
        for (const GenreSuggestion& s : genre_suggestions(genre_groups(files, table.source())))
            rows << genre_row_label(s) + u(" → ") + s.proposed;
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(Cleanup, GenreGroupsKeepFirstAppearanceAndCounts)
{
    test::TableSource table;
    const QStringList files =
        genres({"HOUSE", "techno", "house", " HOUSE", "Techno", "", "house", "Deep", "deep", "deep"}, table);
    const std::vector<GenreGroup> groups = genre_groups(files, table.source());
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].text, QStringLiteral("HOUSE"));
    EXPECT_EQ(groups[0][0].count, 2);
    EXPECT_EQ(groups[0][1].text, QStringLiteral("house"));
    EXPECT_EQ(groups[0][1].count, 2);
    // Among equal counts the first in the list; else the most used.
    EXPECT_EQ(&canonical_variant(groups[0]), &groups[0][0]);
    EXPECT_EQ(canonical_variant(groups[1]).text, QStringLiteral("techno"));
    EXPECT_EQ(canonical_variant(groups[2]).text, QStringLiteral("deep"));

    test::TableSource empty;
    EXPECT_TRUE(genre_groups(genres({"", "  "}, empty), empty.source()).empty());
}

TEST_F(Cleanup, PlanLeavesClearedAndUnchangedEntriesOut)
{
    const GenrePlan plan = genre_plan({{"house", " House "},
                                       {"HOUSE", "   "},
                                       {"techno", "techno"},
                                       {"Dnb", " Dnb"},
                                       {"r&b", "R&B"}});
    const GenrePlan expected{{"house", "House"}, {"r&b", "R&B"}};
    EXPECT_EQ(plan, expected);

    struct Case {
        const char* genre;
        std::optional<QString> next;
    };
    for (const Case& c : {Case{"  house ", QStringLiteral("House")}, Case{"house", QStringLiteral("House")},
                          Case{"HOUSE", std::nullopt}, Case{"House", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.genre);
        EXPECT_EQ(planned_genre(plan, u(c.genre)), c.next);
    }
}

TEST_F(Cleanup, ApplyRewritesPlannedFilesKeepingCoverAndCountsOnlySaves)
{
    const QString dir = test::make_temp_dir(u("Crate Ж"));
    const TagRecord base{{"title", u("Niño's \"Edit\"")}, {"artist", u("Земфира")}, {"bpm", "124"}};
    TagRecord spaced = base;
    spaced.insert("genre", "  house ");
    TagRecord other = base;
    other.insert("genre", "Techno");
    const QString a = test::tagged_mp3(dir, u("Café del Mar: 01.mp3"), spaced, test::png_image());
    const QString b = test::tagged_mp3(dir, u("Techno 🔥.mp3"), other);
    // A genre the writer cannot write back: FLAC is read, never written.
    const QString flac = test::flac_with_genre(dir, u("Ёлка – house.flac"), QStringLiteral("house"));
    const QByteArray b_before = test::read_file(b);
    const QByteArray flac_before = test::read_file(flac);

    const GenreApplyOutcome outcome = apply_genre_plan({a, b, flac}, {{"house", "House"}});
    EXPECT_EQ(outcome.changed, 1);
    EXPECT_EQ(outcome.written, (QStringList{a, flac}));
    EXPECT_EQ(outcome.failures, QStringList{flac + u(": format not supported")});
    EXPECT_EQ(test::read_file(flac), flac_before);
    TagRecord expected = base;
    expected.insert("genre", "House");
    EXPECT_EQ(read_tags(a), expected);
    EXPECT_EQ(read_cover(a), test::png_image());
    EXPECT_EQ(test::read_file(b), b_before);
    EXPECT_EQ(outcome.failed_lines, QStringList{u("  ✗ Ёлка – house.flac: format not supported\n")});
    EXPECT_EQ(genre_norm_done(outcome.changed, int(outcome.failures.size())),
              QStringLiteral("Genre normalised: 1 file(s) changed, 1 error(s)\n"));
    EXPECT_EQ(apply_genre_plan({a}, {}).written, QStringList{});
}
