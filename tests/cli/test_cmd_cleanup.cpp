// selvane-cli dupes and genres: the duplicate listing, the genre proposals
// and writing them.
#include "support/cleanup_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(CliCleanup, DupesListsGroupsFromFilesAndFolders)
{
    const QString dir = test::make_temp_dir(u("Sammlung: „Ibiza“ 🌴"));
    const QString a = test::tagged_mp3(dir, u("01 Café del Mar.mp3"), {{"title", u("Café del Mar")}, {"artist", "Artist"}});
    test::tagged_mp3(dir, u("02 cafe-del-mar.mp3"), {{"title", "cafe-del-mar"}, {"artist", "ARTIST!"}});
    test::tagged_mp3(dir, u("03 Хочешь.mp3"), {{"title", u("Хочешь?")}, {"artist", u("Земфира")}});
    test::tagged_mp3(dir, u("04 Искала.mp3"), {{"title", u("Искала")}, {"artist", u("Земфира")}});
    const QString kb = QStringLiteral("(%1 KB)").arg(QFileInfo(a).size() / 1024);
    const QString folder = QDir::toNativeSeparators(dir);

    auto r = run_cli({"--lang", "en", "dupes", dir});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u("1 duplicate group(s), 2 files\n\n  Artist — Café del Mar\n    01 Café del Mar.mp3  ") + kb +
                         u("  ") + folder + u("\n    02 cafe-del-mar.mp3  ") + kb + u("  ") + folder + u("\n\n"));

    r = run_cli({"--lang", "en", "dupes", a, QDir(dir).filePath("missing.mp3")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, QStringLiteral("No duplicates found.\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("missing.mp3"))) << r.err.toStdString();
}

TEST(CliCleanup, GenresProposesAndAppliesKeepingTheRest)
{
    const QString dir = test::make_temp_dir(u("Crate Ж"));
    const TagRecord base{{"title", u("Niño's \"Edit\"")}, {"artist", u("Земфира")}};
    const auto with_genre = [&](const char* genre) {
        TagRecord r = base;
        r.insert("genre", u(genre));
        return r;
    };
    const QStringList files{
        test::tagged_mp3(dir, u("1 house.mp3"), with_genre("  house "), test::png_image()),
        test::tagged_mp3(dir, u("2 HOUSE.mp3"), with_genre("HOUSE")),
        test::tagged_mp3(dir, u("3 House.mp3"), with_genre("House")),
        test::tagged_mp3(dir, u("4 house.mp3"), with_genre("house")),
        test::tagged_mp3(dir, u("5 deep.mp3"), with_genre("Deep House")),
        test::tagged_mp3(dir, u("6 Techno.mp3"), with_genre("Techno")),
    };
    // "Deep House" and "Techno" have one spelling each: nothing to unify.
    const QString proposals = u("HOUSE (1×) → House\nhouse (2×) → House\n");

    auto r = run_cli({"--lang", "en", "genres", dir});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, proposals);
    EXPECT_EQ(read_tags(files[1]).value("genre"), QStringLiteral("HOUSE"));

    // A FLAC file with a planned genre cannot be written: named, not counted.
    const QString flac = test::flac_with_genre(dir, u("7 Ёлка.flac"), QStringLiteral("deep house"));
    r = run_cli({"--lang", "en", "genres", "--apply", dir});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, u("HOUSE (1×) → House\ndeep house (1×) → Deep House\nhouse (2×) → House\n"
                       "Genre normalised: 3 file(s) changed, 1 error(s)\n"));
    EXPECT_EQ(r.err, u("selvane-cli: genres: ") + flac + u(": format not supported\n"));
    const char* expected[] = {"House", "House", "House", "House", "Deep House", "Techno"};
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_tags(files[i]), with_genre(expected[i]));
    }
    EXPECT_EQ(read_cover(files[0]), test::png_image());

    r = run_cli({"--lang", "en", "genres", files[2], files[5]});
    EXPECT_EQ(r.out, QStringLiteral("All genre tags are already consistent.\n"));
    r = run_cli({"--lang", "en", "genres", test::tagged_mp3(dir, u("8 bare.mp3"), base)});
    EXPECT_EQ(r.out, QStringLiteral("No genre tags present.\n"));
    EXPECT_EQ(run_cli({"genres", "--fix", dir}).exit_code, 2);
}

TEST(CliCleanup, GenresApplyNamesWhatTheWriterLeftOut)
{
    const QString dir = test::make_temp_dir(u("Notes Ж"));
    const QString v24 = QDir(dir).filePath(u("1 Ночь.mp3"));
    test::put_v24_tag_with_packed_lyrics(v24, {{"genre", "house"}});
    const QString plain = test::tagged_mp3(dir, u("2 plain.mp3"), {{"genre", "House"}});

    const auto r = run_cli({"--lang", "en", "genres", "--apply", dir});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u("house (1×) → House\n  ✓ 1 Ночь.mp3") + test::PACKED_LYRICS_NOTE_EN +
                         u("\nGenre normalised: 1 file(s) changed\n"));
    EXPECT_EQ(read_tags(v24).value("genre"), QStringLiteral("House"));
    EXPECT_EQ(read_tags(plain).value("genre"), QStringLiteral("House"));
}
