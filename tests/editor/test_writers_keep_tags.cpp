// Every writer, passed over a tag as a music store and the common taggers
// write it, changes only what it manages: every other frame comes back as it
// was (as TagLib reads it, frame by frame), the fields it does not manage
// keep their values, and running it again writes the same bytes. The fixture
// was written by mutagen (tests/tags/tools/make_store_fixtures.py).

#include "audio/tools.h"
#include "editor/logic/analyse_all.h"
#include "editor/logic/batch_set.h"
#include "editor/logic/cleanup.h"
#include "editor/logic/prepare.h"
#include "editor/logic/replaygain.h"
#include "editor/logic/tag_form.h"
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace selvane;
using test::TagLibFrame;

namespace {

// The frames a record owns, by TagLib's identifiers: its text frames (TagLib
// shows TYER as TDRC), the first comment without description, this
// program's rating, the three user texts, and the cover.
bool record_frame(const TagLibFrame& f, bool* comment_seen)
{
    static const QList<QByteArray> fields = {"TIT2", "TPE1", "TALB", "TPE2", "TDRC", "TYER", "TDAT", "TIME",
                                             "TRCK", "TCON", "TBPM", "TKEY", "TPUB", "TCOM"};
    static const QStringList user = {"energy", "replaygain_track_gain", "replaygain_track_peak"};
    if (f.id == "COMM" && f.description.isEmpty() && !*comment_seen)
        return *comment_seen = true;
    return fields.contains(f.id) || (f.id == "TXXX" && user.contains(f.description.toLower())) ||
           (f.id == "POPM" && f.description == "no@email") || (f.id == "APIC" && f.picture_type == 3);
}

QStringList other_frames(const QString& path)
{
    QStringList out;
    bool comment_seen = false;
    for (const TagLibFrame& f : test::taglib_frames(path).frames) {
        if (!record_frame(f, &comment_seen))
            out << QString::fromLatin1(f.id) + QStringLiteral(" [%1] ").arg(f.picture_type) + f.content;
    }
    return out;
}

// What a writer of the rating leaves of the other players' POPM frames
// ("POPM [-1] OWNER / RATING / COUNTER"): the new stars in each owner's
// bytes (Traktor's 51 per star, the others' as Windows Media Player writes
// them), owner and play counter as they were.
QStringList with_stars(QStringList frames, int stars)
{
    static const int by_ranges[] = {0, 1, 64, 128, 196, 255};
    for (QString& frame : frames) {
        if (!frame.startsWith(QLatin1String("POPM")))
            continue;
        QStringList parts = frame.split(QStringLiteral(" / "));
        const bool steps_of_51 = parts[0].endsWith(QLatin1String("traktor@native-instruments.de"));
        parts[1] = QString::number(steps_of_51 ? stars * 51 : by_ranges[stars]);
        frame = parts.join(QStringLiteral(" / "));
    }
    return frames;
}

TagRecord without(TagRecord record, const QStringList& keys)
{
    for (const QString& key : keys)
        record.remove(key);
    record.removeIf([](const auto& field) { return field.value().isEmpty(); });
    return record;
}

struct Writer {
    const char* name;
    // The fields the writer manages; every other one must keep its value.
    QStringList manages;
    std::function<void(const QString& path)> run;
    // What the managed fields hold afterwards; empty to check only that
    // they are set.
    TagRecord expected;
};

} // namespace

TEST(WritersKeepTags, EveryWriterChangesOnlyWhatItManages)
{
    const QString ffmpeg = _find_ffmpeg();
    ASSERT_FALSE(ffmpeg.isEmpty());
    const LogSink quiet = [](const QString&) {};
    const std::vector<Writer> writers = {
        {"form save",
         {"title", "rating"},
         [](const QString& path) {
             FormState form = form_from(read_tags(path), read_cover(path));
             form.fields.insert("title", "Form Title");
             form.fields.insert("rating", "5,0");
             const SaveOutcome outcome = save_form(path, form, read_cover(path), [](const auto&) { return true; });
             ASSERT_TRUE(outcome.kind == SaveOutcome::Saved || outcome.kind == SaveOutcome::NoChanges)
                 << outcome.status.toStdString();
         },
         {{"title", "Form Title"}, {"rating", "5"}}},
        {"tags set",
         {"publisher"},
         [](const QString& path) {
             const auto r = test::run_cli({"tags", "set", path, "publisher=Label A"});
             ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
         },
         {{"publisher", "Label A"}}},
        {"from-filename",
         {"artist", "title"},
         [](const QString& path) {
             const auto r = test::run_cli({"from-filename", "--overwrite", path});
             ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
         },
         {{"artist", "from-filename"}, {"title", "Café «Night» 🎧: Пётр"}}},
        {"set for all",
         {"composer"},
         [](const QString& path) { ASSERT_TRUE(batch_set_file(path, "composer", "Composer B").ok); },
         {{"composer", "Composer B"}}},
        {"CSV import of an unchanged export",
         {},
         [](const QString& path) {
             CsvTable table;
             QString error;
             ASSERT_TRUE(read_csv(csv_export_document({path}, read_tags), &table, &error)) << error.toStdString();
             const CsvMatch match = match_csv(table, {path});
             ASSERT_EQ(match.pairs.size(), 1u);
             const CsvImportStep step = csv_import_pair(match.pairs[0]);
             ASSERT_TRUE(step.ok) << step.line.toStdString();
         },
         {}},
        {"genre normalisation",
         {"genre"},
         [](const QString& path) {
             const GenreApplyOutcome outcome = apply_genre_plan({path}, {{"House/Deep House", "Deep House"}});
             ASSERT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join('\n').toStdString();
         },
         {{"genre", "Deep House"}}},
        {"analyse all",
         {"bpm", "key"},
         [&](const QString& path) {
             WriteTally tally;
             ASSERT_EQ(analyse_and_write(path, quiet, tally), FileOutcome::Done);
         },
         {}},
        {"ReplayGain",
         {"rg_gain", "rg_peak"},
         [&](const QString& path) {
             WriteTally tally;
             ASSERT_EQ(replaygain_file(path, ffmpeg, quiet, tally), FileOutcome::Done);
         },
         {}},
        {"prepare",
         {"bpm", "key", "rg_gain", "rg_peak"},
         [&](const QString& path) {
             WriteTally tally;
             ASSERT_EQ(prepare_file(path, ffmpeg, {}, quiet, tally), FileOutcome::Done);
         },
         {}},
    };

    const QString dir = test::make_temp_dir();
    const QByteArray fixture = test::read_file(
        QDir::cleanPath(QStringLiteral(SELVANE_TEST_DATA_DIR "/../../tags/data/store_v24.mp3")));
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = QDir(dir).filePath(QStringLiteral("%1 – Café «Night» 🎧: Пётр.mp3").arg(w.name));
        test::write_file(path, fixture);
        const QStringList others = other_frames(path);
        ASSERT_EQ(others.size(), 10) << others.join('\n').toStdString();
        const TagRecord before = read_tags(path);
        const auto cover = read_cover(path);

        w.run(path);
        if (::testing::Test::HasFatalFailure())
            return;
        // A changed rating is every player's; nothing else of theirs moves.
        EXPECT_EQ(other_frames(path), w.manages.contains(QLatin1String("rating"))
                                          ? with_stars(others, w.expected.value("rating").toInt())
                                          : others);
        const TagRecord after = read_tags(path);
        EXPECT_EQ(without(after, w.manages), without(before, w.manages));
        for (const QString& key : w.manages) {
            if (w.expected.contains(key))
                EXPECT_EQ(after.value(key), w.expected.value(key)) << key.toStdString();
            else
                EXPECT_FALSE(after.value(key).isEmpty()) << key.toStdString();
        }
        EXPECT_EQ(read_cover(path), cover);
        // Other readers see the same fields.
        const test::TagLibView view = test::taglib_read(path);
        for (const char* key : {"artist", "album", "date"}) {
            if (!w.manages.contains(QLatin1String(key))) {
                EXPECT_EQ(view.record.value(key), before.value(key)) << key;
            }
        }

        const QByteArray once = test::read_file(path);
        w.run(path);
        EXPECT_EQ(test::read_file(path), once) << "a second run changed the file";
    }
}
