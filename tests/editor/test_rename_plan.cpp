// Names from tags and tags from names: the pattern rules, the plan over a
// list, renaming without ever replacing a file, and the undo history.

#include "editor/logic/rename_plan.h"
#include "i18n/language.h"
#include "support/mount_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Checks renaming at three levels: pure text rules, plans built from tags, and runs on real files.
// plan_renames asks a tag reader for each path's record and sorts the files into rename pairs and
// left-out files; run_renames carries pairs out in the order given and logs what it could not do.
// RenameHistory takes the pairs of a finished run and hands them back reversed, so an undo goes
// through run_renames as well. The current language is shared by the whole process, so tests that
// compare translated text hold an English object for their duration.
struct English {
    English() { set_current_lang(QStringLiteral("en")); }
    // Sets German, not the language found on entry, so a nested object would leave its outer scope
    // in German. As a destructor it also runs when a failed ASSERT leaves the test early.
    ~English() { set_current_lang(QStringLiteral("de")); }
};

// Both keys are present even when a value is empty. That matters where records are compared: a
// record holding just an artist is not equal to one with an artist and an empty title, so such
// rows spell out their fields.
TagRecord artist_title(const QString& artist, const QString& title)
{
    return {{"artist", artist}, {"title", title}};
}

// Files in a fresh folder, each holding its own name as content, so a file
// replaced by another one shows.
struct Folder {
    // The blank and the umlaut put every path of these tests through a folder name that is not
    // plain ASCII.
    QString dir = test::make_temp_dir(QStringLiteral("Sets Ä"));
    // Joins the text and touches nothing on disk, so it also serves for targets that must not
    // exist yet and for files that are meant to be missing.
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    // Returns the full path, ready to be the source of a rename pair. The content written is the
    // bare name, which is what content() is compared with after a run.
    QString make(const QString& name) const
    {
        test::write_file(path(name), name.toUtf8());
        return path(name);
    }
    QString content(const QString& name) const { return QString::fromUtf8(test::read_file(path(name))); }
    // Hidden files are listed too, so a leftover under a name starting with a dot would change the
    // counts the tests expect.
    QStringList names() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

struct Log {
    QStringList lines;
    // The sink holds a pointer to this object, so the Log has to stay in place for as long as the
    // sink may be called.
    LogSink sink()
    {
        return [this](const QString& line) { lines << line; };
    }
};

} // namespace

// Runs rename_name by itself, without files. An empty result means the text left after replacing
// and trimming holds no letter, digit or underscore.
TEST(RenameName, PatternRules)
{
    const QString def = QStringLiteral("{artist} - {title}");
    struct Case {
        const char* what;
        QString pattern;
        TagRecord tags;
        QString name; // empty: left out
    };
    // Values and pattern treat a slash differently: the value "AC/DC" becomes "AC, DC", while the
    // slash in "{artist}/{title}" just disappears and gives "KaiIntro". Hyphens, underscores and
    // brackets next to an empty value go with it; a dot does not, so "{tracknumber}. {title}"
    // first leaves ". Intro" and the trim of dots and blanks makes it "Intro". The last two rows
    // fix the order: {title} is replaced before {artist}, so a title of "{artist}" still becomes
    // "Kai", but an artist of "{title}" stays as it is.
    const QList<Case> cases{
        // "/" joins several values in the record; in a name they stand
        // apart, never run together.
        {"several values", def, artist_title("AC/DC", "Back in Black"), "AC, DC - Back in Black"},
        {"blanks around the slash", def, artist_title("Kai / Zoë/ Ёлка", "Intro"), "Kai, Zoë, Ёлка - Intro"},
        {"a slash in the pattern is still removed", "{artist}/{title}", artist_title("Kai", "Intro"), "KaiIntro"},
        {"lone hyphen has no word character", def, {}, ""},
        {"blank fields", def, artist_title("   ", ""), ""},
        {"unknown token kept", "{artist} - {key}", {{"artist", "Kai"}, {"key", "8A"}}, "Kai - {key}"},
        {"empty field leaves its dot to the trim", "{tracknumber}. {title}", {{"title", "Intro"}}, "Intro"},
        // A separator next to an empty value goes with it.
        {"no artist: no leading hyphen", def, artist_title("", "Lonely Title"), "Lonely Title"},
        {"blank artist", def, artist_title("  ", "Lonely Title"), "Lonely Title"},
        {"no title: no trailing hyphen", def, artist_title("Kai", ""), "Kai"},
        {"empty middle value", "{tracknumber} - {artist} - {title}", {{"tracknumber", "07"}, {"title", "Intro"}},
         "07 - Intro"},
        {"two empty values first", "{artist} - {album} - {title}", {{"title", "Intro"}}, "Intro"},
        {"empty value in brackets", "{title} ({bpm}) [{genre}]", {{"title", "Intro"}, {"genre", "House"}},
         "Intro [House]"},
        {"underscores", "{title}_{artist}_{bpm}", {{"title", "T"}, {"bpm", "124"}}, "T_124"},
        {"words around stay", "{artist} feat. {title}", {{"title", "Intro"}}, "feat. Intro"},
        {"control characters", def, artist_title(QString::fromUtf8("Kai\x01\x1f"), "Night\tDrive\n"),
         "Kai - NightDrive"},
        {"only blanks and dots trimmed", "..{title}..", {{"title", "-_ Set _-"}}, "-_ Set _-"},
        {"the nine characters", "a<b>c:d\"e/f\\g|h?i*j{title}", {{"title", "k<l>m:n\"o\\p|q?r*s"}},
         "abcdefghijklmnopqrs"},
        {"a value's slash separates", "{title}", {{"title", "a<b>c:d\"e/f\\g|h?i*j"}}, "abcde, fghij"},
        {"empty values between slashes", def, artist_title("/Kai//Zoë/", "Intro"), "Kai, Zoë - Intro"},
        {"slashes alone are no value", def, artist_title(" / ", "Intro"), "Intro"},
        {"accents and Cyrillic", def, artist_title("Café del Mar", "Земфира — Хочешь?"),
         "Café del Mar - Земфира — Хочешь"},
        {"quotes and colons", def, artist_title("DJ \"Koze\"", "Pick Up: 'Edit'"), "DJ Koze - Pick Up 'Edit'"},
        {"emoji kept beside words", "{title}", {{"title", "🔥 Fire 🎧"}}, "🔥 Fire 🎧"},
        {"emoji alone is no name", "{title}", {{"title", "🔥🎧"}}, ""},
        {"underscore is a word character", "{title}", {{"title", "_"}}, "_"},
        {"digits are", "{bpm}", {{"bpm", "128"}}, "128"},
        {"dots alone are not", "{genre}", {{"genre", "..."}}, ""},
        {"every token", "{title}_{artist}_{album}_{albumartist}_{date}_{tracknumber}_{genre}_{bpm}",
         {{"title", "T"}, {"artist", "A"}, {"album", "L"}, {"albumartist", "AA"}, {"date", "1999"},
          {"tracknumber", "07"}, {"genre", "House"}, {"bpm", "124"}},
         "T_A_L_AA_1999_07_House_124"},
        // Tokens are replaced in a fixed order over the text so far.
        {"a value with a later token", "{title}", {{"title", "{artist}"}, {"artist", "Kai"}}, "Kai"},
        {"a value with an earlier token", "{artist}", {{"title", "T"}, {"artist", "{title}"}}, "{title}"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the same line checks them all.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rename_name(c.pattern, c.tags), c.name);
    }
}

TEST(RenamePlan, TargetsStayInTheFolderWithTheOldExtension)
{
    // The first two files share their tags but not their extension, so both lead to the same base
    // name without colliding.
    const QHash<QString, TagRecord> tags{
        {"/m/01 a.MP3", artist_title("Kai", "Night Drive")},
        {"/m/Kai - Night Drive.wav", artist_title("Kai", "Night Drive")},
        {"/m/untagged.mp3", {}},
        {"/m/sub dir/noext", artist_title("..", "/etc/passwd")},
        {"/m/x.y.flac", artist_title("Ёлка", "Дым")},
    };
    // A path without an entry gives an empty record, the same as a file without tags.
    const TagReader reader = [&](const QString& p) { return tags.value(p); };
    const QStringList files{"/m/01 a.MP3", "/m/Kai - Night Drive.wav", "/m/untagged.mp3", "/m/sub dir/noext",
                            "/m/x.y.flac"};
    // The blanks and the tab around the pattern must not reach the names; the expected targets
    // below start right at the artist.
    const RenamePlan plan = plan_renames(files, QStringLiteral("  {artist} - {title}\t"), reader);
    // The third row shows that tags cannot lead out of the folder. The title "/etc/passwd" splits
    // at its slashes into "etc, passwd", the text becomes ".. - etc, passwd", and trimming the
    // leading dots and blanks leaves "- etc, passwd" in the same folder. That source has no
    // extension, so none is added. For x.y.flac just the last part counts as extension, and .MP3
    // keeps its capitals.
    EXPECT_EQ(plan.renames, (QList<RenamePair>{{"/m/01 a.MP3", "/m/Kai - Night Drive.MP3"},
                                               {"/m/sub dir/noext", "/m/sub dir/- etc, passwd"},
                                               {"/m/x.y.flac", "/m/Ёлка - Дым.flac"}}));
    using Why = RenamePlan::Why;
    // The WAV file already has the name its tags give, which is a different reason from having no
    // usable name. Both reasons are reported, so no input file drops out silently.
    EXPECT_EQ(plan.left_out, (QList<RenamePlan::LeftOut>{{"/m/Kai - Night Drive.wav", Why::Unchanged},
                                                         {"/m/untagged.mp3", Why::NoName}}));
    // The preview shows bare file names without the folder, as the target is in the same one.
    EXPECT_EQ(rename_preview_line(plan.renames.first()), QStringLiteral("  01 a.MP3  →  Kai - Night Drive.MP3"));

    // A pattern of white space plans nothing and reads no tags.
    int reads = 0;
    // The counter lives in the reader itself, so a single tag read would show even if its result
    // were thrown away.
    const RenamePlan none = plan_renames(files, QStringLiteral(" \t "), [&](const QString&) {
        ++reads;
        return TagRecord();
    });
    EXPECT_TRUE(none.renames.isEmpty());
    EXPECT_TRUE(none.left_out.isEmpty());
    EXPECT_EQ(reads, 0);
}

TEST(RenameRun, NeverReplacesAFile)
{
    // The skip messages compared below are translated text.
    English en;
    Folder f;
    const QString a = f.make("a Café.mp3");
    const QString b = f.make("b Ночь.mp3");
    const QString c = f.make("c.mp3");
    const QString d = f.make("d.mp3");
    f.make("Taken: 🎧.mp3");
    // Just a path: no file is made, so the rename of it has to fail at the source.
    const QString gone = f.path("gone.mp3");
    // Two files onto one name, a target that appeared after planning, a file
    // that vanished.
    const QList<RenamePair> plan{{a, f.path("Kai - Same.mp3")},
                                 {b, f.path("Kai - Same.mp3")},
                                 {c, f.path("Taken: 🎧.mp3")},
                                 {gone, f.path("back.mp3")},
                                 {d, f.path("Земфира — Хочешь 'Live'.mp3")}};
    Log log;
    // Pairs run in list order. The first one creates "Kai - Same.mp3", so the second finds its
    // target taken although it was free when the run began.
    const RenameRun run = run_renames(plan, log.sink());
    // A failure in the middle does not end the run: the last pair is still carried out, and the
    // done list keeps the plan's order.
    EXPECT_EQ(run.done, (QList<RenamePair>{plan[0], plan[4]}));
    // Counts both kinds of failure: two targets that exist and one source that is gone.
    EXPECT_EQ(run.skipped, 3);
    ASSERT_EQ(log.lines.size(), 3);
    EXPECT_EQ(log.lines[0], QStringLiteral("  [SKIP] b Ночь.mp3 → target already exists\n"));
    EXPECT_EQ(log.lines[1], QStringLiteral("  [SKIP] c.mp3 → target already exists\n"));
    EXPECT_TRUE(log.lines[2].startsWith(QStringLiteral("  [ERROR] gone.mp3: "))) << log.lines[2].toStdString();
    // The reason comes from the system, so its wording is not compared; the line just has to be
    // longer than the same line with an empty reason.
    EXPECT_GT(log.lines[2].size(), QStringLiteral("  [ERROR] gone.mp3: \n").size());

    // The content is the old name of the file that moved here. It would read "b Ночь.mp3" if the
    // second pair had replaced the first.
    EXPECT_EQ(f.content("Kai - Same.mp3"), QStringLiteral("a Café.mp3"));
    EXPECT_EQ(f.content("b Ночь.mp3"), QStringLiteral("b Ночь.mp3"));
    EXPECT_EQ(f.content("c.mp3"), QStringLiteral("c.mp3"));
    EXPECT_EQ(f.content("Taken: 🎧.mp3"), QStringLiteral("Taken: 🎧.mp3"));
    EXPECT_EQ(f.content("Земфира — Хочешь 'Live'.mp3"), QStringLiteral("d.mp3"));
    // Five files were made and five must remain, so nothing was lost and no extra file was left
    // behind.
    EXPECT_EQ(f.names().size(), 5);
}

TEST(RenameRun, LongNamesUpToTheSystemLimit)
{
    Folder f;
    const QString src = f.make("long.mp3");
    // 125 Cyrillic letters are 250 bytes; with ".mp3" the name still fits.
    const QString fits = QString(125, QChar(0x0416));
    const RenamePlan plan = plan_renames({src}, "{title}", [&](const QString&) { return TagRecord{{"title", fits}}; });
    ASSERT_EQ(plan.renames.size(), 1);
    const RenameRun run = run_renames(plan.renames, [](const QString&) {});
    ASSERT_EQ(run.done.size(), 1);
    // The limit is in bytes of the encoded name, not in letters: 125 letters of two bytes each
    // plus four for ".mp3" make 254, one below the usual 255. Counting characters would give 129.
    EXPECT_EQ(QFile::encodeName(QFileInfo(run.done[0].to).fileName()).size(), 254);
    EXPECT_TRUE(QFileInfo::exists(f.path(fits + ".mp3")));

    // Past the limit the system refuses: an error line, the file stays.
    Log log;
    const QString other = f.make("other.mp3");
    // Twice the letters make 500 bytes, 504 with the extension. The pair is written by hand, so
    // the refusal comes from the run and not from the plan.
    const RenameRun refused = run_renames({{other, f.path(fits + fits + ".mp3")}}, log.sink());
    EXPECT_TRUE(refused.done.isEmpty());
    EXPECT_EQ(refused.skipped, 1);
    ASSERT_EQ(log.lines.size(), 1);
    // No language is set here, so the check is limited to the file name in the line.
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("other.mp3: "))) << log.lines[0].toStdString();
    EXPECT_EQ(f.content("other.mp3"), QStringLiteral("other.mp3"));
}

TEST(RenameRun, LetterCaseOnlyOnAnExfatDriveAndBackByUndo)
{
    // exFAT ignores letter case when it looks up a name, so the target of a change of case seems
    // to exist already: it is the source itself. The run has to tell that apart from a target that
    // is another file.
    test::ExfatDisk drive;
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason().toStdString();
    const QString dir = drive.path();
    const QStringList names{QString::fromUtf8("kölsch - grey.mp3"), QString::fromUtf8("земфира - хочешь 🎤.mp3")};
    QStringList files;
    for (const QString& name : names) {
        files << QDir(dir).filePath(name);
        test::write_file(files.last(), name.toUtf8());
    }
    const QHash<QString, TagRecord> tags{{files[0], artist_title("Kölsch", "Grey")},
                                         {files[1], artist_title("Земфира", "Хочешь 🎤")}};
    const RenamePlan plan =
        plan_renames(files, QStringLiteral("{artist} - {title}"), [&](const QString& p) { return tags.value(p); });
    // A name that differs just in case still counts as a change and must not be left out as
    // unchanged.
    ASSERT_EQ(plan.renames.size(), 2);
    Log log;
    const RenameRun run = run_renames(plan.renames, log.sink());
    EXPECT_EQ(run.done, plan.renames);
    EXPECT_EQ(run.skipped, 0);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(' ').toStdString();
    const QStringList renamed{QString::fromUtf8("Kölsch - Grey.mp3"), QString::fromUtf8("Земфира - Хочешь 🎤.mp3")};
    // Asks for the directory listing because an existence check on this drive would succeed for
    // either spelling; the listing shows the one that is stored.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), renamed);
    EXPECT_EQ(test::read_file(QDir(dir).filePath(renamed[1])), names[1].toUtf8());

    // The undo is a change of case too.
    RenameHistory history;
    history.record(run.done);
    // The pairs come back with source and target swapped, so they can go straight into another
    // run.
    const RenameRun undo = run_renames(history.take_newest(), log.sink());
    EXPECT_EQ(undo.done.size(), 2);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    EXPECT_EQ(test::read_file(files[0]), names[0].toUtf8());
}

// The counterpart of the exFAT case: here both spellings are separate files, so the temp folder
// must be on a file system that respects case. Treating names that differ in case alone as one
// file would replace the second file.
TEST(RenameRun, LetterCaseOnlyOntoAnotherFileIsSkipped)
{
    English en;
    Folder f;
    const QString lower = f.make("kai - night drive.mp3");
    const QString upper = f.make("Kai - Night Drive.mp3");
    Log log;
    const RenameRun run = run_renames({{lower, upper}}, log.sink());
    EXPECT_TRUE(run.done.isEmpty());
    EXPECT_EQ(run.skipped, 1);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("  [SKIP] kai - night drive.mp3 → target already exists\n")});
    EXPECT_EQ(f.content("kai - night drive.mp3"), QStringLiteral("kai - night drive.mp3"));
    EXPECT_EQ(f.content("Kai - Night Drive.mp3"), QStringLiteral("Kai - Night Drive.mp3"));
    EXPECT_EQ(f.names().size(), 2);
}

TEST(RenameHistory, KeepsTwentyStepsAndUndoesWithoutReplacing)
{
    RenameHistory history;
    // A run that renamed nothing adds no step; otherwise an undo would seem possible and do
    // nothing.
    history.record({});
    EXPECT_TRUE(history.empty());
    // Records steps 0 to 20, one more than is kept, so step 0 falls out and the newest is step 20.
    for (int i = 0; i < 21; ++i)
        history.record({{QString("/m/%1.mp3").arg(i), QString("/m/%1 new.mp3").arg(i)}});
    EXPECT_EQ(history.steps(), 20);
    EXPECT_EQ(history.take_newest(), (QList<RenamePair>{{"/m/20 new.mp3", "/m/20.mp3"}}));
    QList<RenamePair> oldest;
    while (!history.empty())
        oldest = history.take_newest();
    // The first run's step was dropped.
    EXPECT_EQ(oldest, (QList<RenamePair>{{"/m/1 new.mp3", "/m/1.mp3"}}));
    // Taking from an empty history is allowed and gives an empty list.
    EXPECT_TRUE(history.take_newest().isEmpty());

    // Real files: b took a's old name in the same run; the old name of c was
    // taken by another program meanwhile.
    Folder f;
    const QString a = f.make("a.mp3");
    const QString b = f.make("b.mp3");
    const QString c = f.make("c Ж.mp3");
    // Works because the pairs run in order: a.mp3 moves away first and frees its name for b.mp3.
    const RenameRun run =
        run_renames({{a, f.path("A2.mp3")}, {b, a}, {c, f.path("C2.mp3")}}, [](const QString&) {});
    ASSERT_EQ(run.done.size(), 3);
    history.record(run.done);
    // Takes the old name of c again, so undoing that one pair would mean replacing a file.
    f.make("c Ж.mp3");
    Log log;
    // The order matters on the way back too: b has to leave a.mp3 before A2.mp3 can return there.
    // Undone in the original order, A2.mp3 would find its old name still taken.
    const RenameRun undo = run_renames(history.take_newest(), log.sink());
    // The step is used up although one of its files could not be moved back.
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(undo.done.size(), 2);
    EXPECT_EQ(undo.skipped, 1);
    EXPECT_EQ(log.lines.size(), 1);
    EXPECT_EQ(f.content("a.mp3"), QStringLiteral("a.mp3"));
    EXPECT_EQ(f.content("b.mp3"), QStringLiteral("b.mp3"));
    // The skipped file stays under its new name with its own content, and the newcomer keeps the
    // old name.
    EXPECT_EQ(f.content("C2.mp3"), QStringLiteral("c Ж.mp3"));
    EXPECT_EQ(f.content("c Ж.mp3"), QStringLiteral("c Ж.mp3"));
}

TEST(NameTags, ArtistAndTitleOnlyWhenTheNameGivesThem)
{
    struct Case {
        QString path;
        TagRecord fields;
    };
    // A leading track number is dropped, an en dash separates like a hyphen, and underscores turn
    // into blanks. Without a separator the whole name is the title. A side that is empty gives no
    // key at all, and the dot in the folder "a.b" has no effect on where the name ends.
    const QList<Case> cases{
        {"/m/01 - Kai - Night Drive.mp3", artist_title("Kai", "Night Drive")},
        {"/m/Земфира – Хочешь_(Live).wav", artist_title("Земфира", "Хочешь (Live)")},
        {"/m/DJ \"Koze\": Pick Up.mp3", {{"title", "DJ \"Koze\": Pick Up"}}},
        {"/m/a.b/Kai - .mp3", {{"artist", "Kai"}}},
        {"/m/ - .mp3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(name_tag_fields(c.path), c.fields);
    }
}

TEST(NameTags, FillTakesWhatIsMissingAndOverwriteWhatDiffers)
{
    const TagRecord guess = artist_title("Kai", "Night");
    struct Case {
        const char* name;
        TagRecord current;
        bool overwrite;
        // Holds just the fields to be written, not the whole record after writing.
        TagRecord fill;
    };
    // Without overwrite a blank value counts as missing, so the title " " is filled while "Mara"
    // stays. With overwrite a field that already equals the guess is left out, so a file that
    // needs no change yields an empty record.
    const QList<Case> cases{
        {"empty file", {{"genre", "House"}}, false, guess},
        {"blank title", {{"artist", "Mara"}, {"title", " "}}, false, {{"title", "Night"}}},
        {"both set", artist_title("Mara", "Day"), false, {}},
        {"both set, overwrite", artist_title("Mara", "Day"), true, guess},
        {"same values, overwrite", guess, true, {}},
        {"one differs, overwrite", artist_title("Kai", "Day"), true, {{"title", "Night"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_tag_fill(c.current, guess, c.overwrite), c.fill) << c.name;
    // Overwrite with nothing guessed writes nothing.
    EXPECT_EQ(name_tag_fill({}, {}, true), TagRecord());
}

TEST(RenameStatus, CountsSkipsAndSteps)
{
    // The status texts are translated, so the language has to be fixed first.
    English en;
    // Parts with a count of zero are left out: no skips and no steps leave just the number
    // renamed.
    EXPECT_EQ(rename_status(3, 0, 0), QStringLiteral("✓ 3 renamed"));
    EXPECT_EQ(rename_status(2, 1, 4), QStringLiteral("✓ 2 renamed, 1 skipped — 4 step(s) can be undone"));
    EXPECT_EQ(rename_undo_status(0, 2, 0), QStringLiteral("↩ 0 renamed back, 2 skipped"));
    EXPECT_EQ(rename_undo_status(5, 0, 19), QStringLiteral("↩ 5 renamed back — 19 step(s) still available"));
}
