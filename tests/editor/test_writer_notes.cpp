// Every tool that writes tags puts the writer's note on its ✓ line when the
// old tag held frames that ID3v2.3 cannot hold, and still counts the file as
// written.
#include "analysis_fixtures.h"

#include "editor/logic/analyse_all.h"
#include "editor/logic/batch_set.h"
#include "editor/logic/bulk_online.h"
#include "editor/logic/cleanup.h"
#include "editor/logic/replaygain.h"
#include "exchange/csv_import.h"
#include "support/bulk_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"
#include "tags/writer_lines.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace selvane;

namespace {

// What one writer did with one file: counted as written, and its line.
struct Written {
    bool counted = false;
    QString line;
};

Written by_tally(FileOutcome outcome, const WriteTally& tally, const QString& log)
{
    return {outcome == FileOutcome::Done && tally.ok() == 1 && tally.errors() == 0, log};
}

} // namespace

TEST(WriterNotes, EveryWritersLineCarriesWhatTheWriterLeftOut)
{
    test::FakeMusicServices services;
    services.add_recording(QStringLiteral("One More Time"), QStringLiteral("Daft Punk"), QStringLiteral("Discovery"),
                           QStringLiteral("2001-03-12"), QStringLiteral("rel-dp"));
    services.add_cover(QStringLiteral("rel-dp"), test::cover_bytes(QStringLiteral("dp")));
    services.add_recording(QStringLiteral("Strobe"), QStringLiteral("deadmau5"), QStringLiteral("For Lack"),
                           QStringLiteral("2009"), QStringLiteral("rel-st"));
    services.add_cover(QStringLiteral("rel-st"), test::cover_bytes(QStringLiteral("st")));
    const QString dir = test::make_temp_dir(QStringLiteral("Notes Ж"));
    const auto mp3 = [&dir](const char* name) {
        return [path = QDir(dir).filePath(QString::fromUtf8(name))](const QString&) { return path; };
    };

    struct Case {
        const char* writer;
        std::function<QString(const QString& dir)> make; // the file, before it gets its tag
        TagRecord tags;
        std::function<Written(const QString& path)> write;
        QString ok_line; // without the note
        std::function<void(const QString& path)> check_file;
    };
    const Case cases[] = {
        {"analyse all",
         [](const QString& d) { return test::click_wav(d, QStringLiteral("Click – Ж.wav")); },
         {{"title", "Click"}},
         [](const QString& path) {
             QString log;
             WriteTally tally;
             const FileOutcome outcome = analyse_and_write(
                 path, [&log](const QString& t) { log += t; }, tally);
             return by_tally(outcome, tally, log);
         },
         QStringLiteral("  ✓ Click – Ж.wav  (BPM 120, Tonart C)\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("bpm"), QStringLiteral("120")); }},
        {"ReplayGain",
         [](const QString& d) { return test::tone_at(d, QStringLiteral("Tone: «-20».wav"), -20.0); },
         {{"title", "Tone"}},
         [](const QString& path) {
             QString log;
             WriteTally tally;
             const FileOutcome outcome = replaygain_file(
                 path, QString(), [&log](const QString& t) { log += t; }, tally);
             return by_tally(outcome, tally, log);
         },
         QStringLiteral("  ✓ Tone: «-20».wav: +2.00 dB | Peak 0.1000\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("rg_gain"), QStringLiteral("+2.00 dB")); }},
        {"CSV import",
         mp3("CSV – Ж.mp3"),
         {{"title", "Row"}},
         [](const QString& path) {
             const QHash<QString, QString> cells{{"Dateiname", QStringLiteral("CSV – Ж.mp3")}, {"genre", "House"}};
             const CsvImportStep step = csv_import_pair({path, &cells});
             return Written{step.ok, step.line};
         },
         QStringLiteral("  ✓ CSV – Ж.mp3\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("genre"), QStringLiteral("House")); }},
        {"genre normalisation",
         mp3("Genre.mp3"),
         {{"genre", "house"}},
         [](const QString& path) {
             const GenreApplyOutcome outcome = apply_genre_plan({path}, {{"house", "House"}});
             return Written{outcome.changed == 1 && outcome.failures.isEmpty(), outcome.noted.join(QString())};
         },
         QStringLiteral("  ✓ Genre.mp3\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("genre"), QStringLiteral("House")); }},
        {"set for all",
         mp3("Set: all.mp3"),
         {{"title", "Set"}},
         [](const QString& path) {
             const BatchSetStep step = batch_set_file(path, QStringLiteral("publisher"), QStringLiteral("Label"));
             return Written{step.ok, step.line};
         },
         QStringLiteral("  ✓ Set: all.mp3\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("publisher"), QStringLiteral("Label")); }},
        {"tag all",
         mp3("Daft Punk - One More Time.mp3"),
         {{"artist", "Daft Punk"}, {"title", "One More Time"}},
         [](const QString& path) {
             const BulkStep step = tag_all_file(path, OnlineSource::MusicBrainz);
             return Written{step.kind == BulkStep::Done && step.wrote, step.line};
         },
         QStringLiteral("  ✓ Daft Punk — One More Time  (Discovery, 2001) + Cover\n"),
         [](const QString& path) { EXPECT_EQ(read_tags(path).value("album"), QStringLiteral("Discovery")); }},
        {"cover all",
         mp3("Strobe.mp3"),
         {{"artist", "deadmau5"}, {"title", "Strobe"}},
         [](const QString& path) {
             const BulkStep step = cover_all_file(path, OnlineSource::MusicBrainz);
             return Written{step.kind == BulkStep::Done && step.wrote, step.line};
         },
         QStringLiteral("  ✓ Strobe.mp3\n"),
         [](const QString& path) { EXPECT_EQ(read_cover(path), test::cover_bytes(QStringLiteral("st"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const QString path = c.make(dir);
        test::put_v24_tag_with_packed_lyrics(path, c.tags);
        const Written written = c.write(path);
        EXPECT_TRUE(written.counted);
        EXPECT_EQ(written.line, c.ok_line.chopped(1) + test::PACKED_LYRICS_NOTE + QLatin1Char('\n'));
        // The fields the tool did not touch came through the rewrite.
        const TagRecord after = read_tags(path);
        for (auto it = c.tags.cbegin(); it != c.tags.cend(); ++it) {
            if (it.key() != QLatin1String("genre")) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        c.check_file(path);
    }
}

TEST(WriterNotes, ANoteGoesBeforeTheLineBreakAndOnlyWhenThereIsOne)
{
    const TagSaveResult plain{SAVED_TEXT, {}};
    const TagSaveResult dropped{SAVED_TEXT, {QStringLiteral("RVA2"), QStringLiteral("USLT (komprimiert)")}};
    const QString note = QStringLiteral(" – in ID3v2.3 nicht darstellbar, verworfen: RVA2, USLT (komprimiert)");
    EXPECT_EQ(plain.note(), QString());
    EXPECT_EQ(dropped.note(), note);
    EXPECT_EQ((TagSaveResult{UNSUPPORTED_TEXT, {}}).note(), QString());
    EXPECT_EQ(with_writer_note(QStringLiteral("  ✓ a.mp3  (BPM 128)\n"), plain),
              QStringLiteral("  ✓ a.mp3  (BPM 128)\n"));
    EXPECT_EQ(with_writer_note(QStringLiteral("  ✓ a.mp3  (BPM 128)\n"), dropped),
              QStringLiteral("  ✓ a.mp3  (BPM 128)") + note + QLatin1Char('\n'));
    EXPECT_EQ(with_writer_note(QStringLiteral("✓ Saved"), dropped), QStringLiteral("✓ Saved") + note);
    EXPECT_EQ(tool_saved_line(QStringLiteral("b.wav"), dropped),
              QStringLiteral("  ✓ b.wav") + note + QLatin1Char('\n'));
    EXPECT_EQ(tool_failure_line(QStringLiteral("c.flac"), UNSUPPORTED_TEXT),
              QStringLiteral("  ✗ c.flac: Format nicht unterstützt\n"));
}
