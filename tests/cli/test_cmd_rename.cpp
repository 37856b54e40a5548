// selvane-cli rename and from-filename on real files: the plan, the dry run,
// the window's log lines, and nothing ever replaced.
#include "editor/logic/rename_plan.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

const QString kPattern = QStringLiteral("{artist} - {title}");

TagRecord artist_title(const QString& artist, const QString& title)
{
    return {{"artist", artist}, {"title", title}, {"genre", "Deep House"}};
}

QStringList names(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct Files {
    QString dir = test::make_temp_dir(QStringLiteral("Crate Ä"));
    QString a = test::tagged_mp3(dir, "a.mp3", artist_title("AC/DC", "Back in Black"));
    QString b = test::tagged_mp3(dir, "b Ж.mp3", artist_title("Земфира", "Хочешь? 'Live'"));
    QString c = test::tagged_mp3(dir, "c.mp3", artist_title("AC/DC", "Back in Black"));
    QString plain = test::tagged_mp3(dir, "untagged.mp3", {});
    QString path(const QString& name) const { return QDir(dir).filePath(name); }
};

} // namespace

TEST(CliRename, DryRunPrintsThePlanOnly)
{
    Files f;
    const QStringList before = names(f.dir);
    const auto r = run_cli({"--lang", "en", "rename", "--dry-run", "--pattern", kPattern, f.a, f.b, f.plain, f.c});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("  a.mp3  →  ACDC - Back in Black.mp3\n"
                                    "  b Ж.mp3  →  Земфира - Хочешь 'Live'.mp3\n"
                                    "  c.mp3  →  ACDC - Back in Black.mp3\n"));
    EXPECT_EQ(names(f.dir), before);
}

TEST(CliRename, RenamesWithTheWindowsLines)
{
    // The window's lines in German, from the same catalogue.
    set_current_lang(QStringLiteral("de"));
    Files f;
    const QString missing = f.path("gone.mp3");
    const auto r = run_cli({"--lang", "de", "rename", "--pattern=" + kPattern, f.a, f.b, missing, f.c});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
    EXPECT_EQ(r.out, rename_preview_line({f.a, f.path("ACDC - Back in Black.mp3")}) + "\n" +
                         rename_preview_line({f.b, f.path("Земфира - Хочешь 'Live'.mp3")}) + "\n" +
                         rename_preview_line({f.c, f.path("ACDC - Back in Black.mp3")}) + "\n" +
                         _(QStringLiteral("log_skip_exists"), {{QStringLiteral("name"), QStringLiteral("c.mp3")}}) +
                         QStringLiteral("✓ 2 umbenannt, 1 übersprungen\n"));
    EXPECT_EQ(names(f.dir), (QStringList{"ACDC - Back in Black.mp3", "c.mp3", "untagged.mp3",
                                         "Земфира - Хочешь 'Live'.mp3"}));
    EXPECT_EQ(read_tags(f.path("ACDC - Back in Black.mp3")).value("artist"), QStringLiteral("AC/DC"));
    EXPECT_EQ(read_tags(f.c).value("artist"), QStringLiteral("AC/DC"));

    // Run again: nothing left to do.
    const auto again = run_cli({"--lang", "en", "rename", "--pattern", kPattern, f.path("ACDC - Back in Black.mp3")});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, QStringLiteral("No renames needed\n"));
}

TEST(CliRename, UsageErrors)
{
    Files f;
    for (const QStringList& args : {QStringList{"rename", f.a}, QStringList{"rename", "--pattern", " ", f.a},
                                    QStringList{"rename", "--pattern", kPattern}, QStringList{"rename", "--force", f.a}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(f.a));
}

TEST(CliFromFilename, WritesArtistAndTitleAndKeepsTheRest)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Names"));
    const QString split = test::tagged_mp3(dir, "07 - Kai – Night Drive_(Edit).mp3", artist_title("Old", "Old"));
    const QString whole = test::tagged_mp3(dir, "DJ \"Koze\": Pick Up 🎧.mp3", artist_title("Koze", "x"));
    const QString flac = QDir(dir).filePath("Kai - Song.flac");
    test::write_file(flac, "not audio");
    const auto r = run_cli({"from-filename", split, whole, flac});
    EXPECT_EQ(r.exit_code, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], split + QStringLiteral(": gespeichert"));
    EXPECT_EQ(lines[1], whole + QStringLiteral(": gespeichert"));
    EXPECT_EQ(lines[2], flac + QStringLiteral(": Format nicht unterstützt"));
    struct Expect {
        QString path, artist, title;
    };
    for (const Expect& e : {Expect{split, "Kai", "Night Drive (Edit)"}, Expect{whole, "Koze", "DJ \"Koze\": Pick Up 🎧"}}) {
        const TagRecord tags = read_tags(e.path);
        EXPECT_EQ(tags.value("artist"), e.artist);
        EXPECT_EQ(tags.value("title"), e.title);
        EXPECT_EQ(tags.value("genre"), QStringLiteral("Deep House"));
    }
    EXPECT_EQ(test::read_file(flac), QByteArray("not audio"));
}
