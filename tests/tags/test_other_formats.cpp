// The formats read through TagLib (FLAC, Ogg Vorbis and Opus, M4A, AIFF,
// WMA, ADTS) as their own taggers write them: several values of a field,
// tempos with decimals, covers and keys, through the reader, the exports,
// the sorting, `tags show` and `find`.

#include "editor/logic/file_list.h"
#include "exchange/csv.h"
#include "exchange/dj_exports.h"
#include "exchange/xml_read.h"
#include "index/index_refresh.h"
#include "support/audio_fixtures.h"
#include "support/mutagen_view.h"
#include "support/other_formats.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"
#include "tags/taglib_tags.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

using Fields = QList<QPair<QString, QStringList>>;

QJsonObject tags_spec(const Fields& fields, const QJsonArray& pictures = {})
{
    QJsonObject spec{{QStringLiteral("tags"), test::spec_tags(fields)}};
    if (!pictures.isEmpty())
        spec.insert(QStringLiteral("pictures"), pictures);
    return spec;
}

// The same spec with ID3v2.3 for an AIFF or ADTS file, as older taggers
// write it (mutagen joins several values with "/" there).
QJsonObject v23(QJsonObject spec)
{
    spec.insert(QStringLiteral("id3"), 3);
    return spec;
}

// A second, visibly different image for files with two pictures.
QByteArray other_png()
{
    QByteArray png = test::png_image();
    return png + QByteArray("back cover");
}

// A file as a tagger writes it, and what one field of its record reads.
struct FieldCase {
    const char* name;
    QJsonObject spec;
    QString value;
};

// Makes each case's file in a fresh folder and checks that its record holds
// the case's value under `key`; the folder.
QString expect_read(const QString& folder, const QString& key, const QList<FieldCase>& cases)
{
    const QString dir = test::make_temp_dir(folder);
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::other_program_file(dir, QString::fromUtf8(c.name), c.spec);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_EQ(read_tags(path).value(key), c.value);
    }
    return dir;
}

QJsonObject json_line(const QString& line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

TEST(OtherFormatsRead, SeveralValuesJoinAsInId3)
{
    struct Case {
        const char* name;
        QJsonObject spec;
        QString artist;
        QString genre;
    };
    const QList<Case> cases{
        {"Flac Artist 1 – Night Drive.flac",
         tags_spec({{"ARTIST", {"Flac Artist 1", "Second Artist"}}, {"GENRE", {"House", "Deep House"}}}),
         "Flac Artist 1/Second Artist", "House/Deep House"},
        {"Земфира – Хочешь.ogg", tags_spec({{"ARTIST", {"Земфира", "Мумий Тролль"}}, {"GENRE", {"Rock"}}}),
         "Земфира/Мумий Тролль", "Rock"},
        {"Opus Ñu 🎧.opus", tags_spec({{"ARTIST", {"A", "B", "C"}}}), "A/B/C", ""},
        {"Store – Café.m4a", tags_spec({{"©ART", {"A", "B"}}, {"©gen", {"House", "Techno"}}}), "A/B", "House/Techno"},
        {"AIFF v2.4 Ünï.aiff", tags_spec({{"TPE1", {"A", "B"}}, {"TCON", {"House", "Garage"}}}), "A/B",
         "House/Garage"},
        {"AIFF v2.3.aiff", v23(tags_spec({{"TPE1", {"A", "B"}}})), "A/B", ""},
        {"Windows – Player.wma", tags_spec({{"Author", {"A", "B"}}, {"WM/Genre", {"House"}}}), "A/B", "House"},
        {"Stream – ADTS.aac", tags_spec({{"TPE1", {"A", "B"}}}), "A/B", ""},
        // An empty value among them is no value.
        {"Blank value.flac", tags_spec({{"ARTIST", {"A", ""}}}), "A", ""},
    };
    const QString dir = test::make_temp_dir(QStringLiteral("several"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::other_program_file(dir, QString::fromUtf8(c.name), c.spec);
        ASSERT_FALSE(path.isEmpty());
        const TagRecord record = read_tags(path);
        EXPECT_EQ(record.value("artist"), c.artist);
        EXPECT_EQ(record.value("genre"), c.genre);
        EXPECT_EQ(record.size(), ID3_FIELDS().size());
    }
}

TEST(OtherFormatsRead, TempoAsTheFileHoldsIt)
{
    expect_read(QStringLiteral("tempo"), QStringLiteral("bpm"),
                {
                    {"Fractional.flac", tags_spec({{"BPM", {"128.5"}}}), "128.5"},
                    {"Komma – Deutsch.ogg", tags_spec({{"BPM", {"128,5"}}}), "128.5"},
                    {"Blanks.opus", tags_spec({{"BPM", {" 126 "}}}), "126"},
                    {"Quarter.aiff", tags_spec({{"TBPM", {"127.25"}}}), "127.25"},
                    {"Windows.wma", tags_spec({{"WM/BeatsPerMinute", {"174.9"}}}), "174.9"},
                    {"Store.m4a", tags_spec({{"tmpo", {"128"}}}), "128"},
                    {"Stream.aac", tags_spec({{"TBPM", {"99.5"}}}), "99.5"},
                    {"Words.flac", tags_spec({{"BPM", {"fast"}}}), ""},
                    // No ID3v2 tag: the tempo of foobar2000's APE tag
                    // supplements the MP3's record, uncut.
                    {"foobar APE.mp3", QJsonObject{{"ape", QJsonObject{{"BPM", "128.5"}}}}, "128.5"},
                });

    struct Text {
        const char* held;
        const char* read;
    };
    const Text texts[] = {{"128.5", "128.5"}, {"128,5", "128.5"}, {" 126 ", "126"}, {"128.", "128"},
                          {"127.250", "127.250"}, {"1.285e2", "128.5"}, {"fast", ""}, {"128 BPM", ""},
                          {"", ""}, {"nan", ""}};
    for (const Text& t : texts)
        EXPECT_EQ(_tempo_as_held(QString::fromLatin1(t.held)), QLatin1String(t.read)) << t.held;
}

TEST(OtherFormatsRead, FractionalTempoReachesExportsAndSorting)
{
    const QString dir = test::make_temp_dir(QStringLiteral("tempo out"));
    const QString flac =
        test::other_program_file(dir, QStringLiteral("Kölsch – Grey.flac"), tags_spec({{"BPM", {"128.5"}}}));
    const QString ogg =
        test::other_program_file(dir, QStringLiteral("Âme – Rej.ogg"), tags_spec({{"BPM", {"128,25"}}}));
    const QString opus = test::other_program_file(dir, QStringLiteral("Slow.opus"), tags_spec({{"BPM", {"128"}}}));
    ASSERT_FALSE(flac.isEmpty() || ogg.isEmpty() || opus.isEmpty());
    const QStringList files{flac, ogg, opus};

    // Rekordbox keeps two decimals, Traktor six; the CSV holds the value.
    QString error;
    const auto tracks = test::named(test::read_xml(rekordbox_xml(files, read_tags), &error), "TRACK");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList rekordbox;
    for (const auto& t : tracks)
        rekordbox << t.attributes.value("AverageBpm");
    EXPECT_EQ(rekordbox.mid(0, 3), (QStringList{"128.50", "128.25", "128.00"}));
    QByteArray nml;
    ASSERT_TRUE(traktor_nml(files, read_tags, &nml, &error)) << error.toStdString();
    QStringList traktor;
    for (const auto& t : test::named(test::read_xml(nml, &error), "TEMPO"))
        traktor << t.attributes.value("BPM");
    EXPECT_EQ(traktor, (QStringList{"128.500000", "128.250000", "128.000000"}));
    CsvTable table;
    ASSERT_TRUE(read_csv(csv_export_document(files, read_tags), &table, &error)) << error.toStdString();
    ASSERT_TRUE(table.header.contains(QStringLiteral("bpm")));
    QStringList csv;
    for (const auto& record : table.records)
        csv << record.value(QStringLiteral("bpm"));
    EXPECT_EQ(csv, (QStringList{"128.5", "128.25", "128"}));

    // Sorting by tempo orders by the number, not by its whole part.
    EXPECT_EQ(sort_files(files, SortOption::BpmAsc, read_tags), (QStringList{opus, ogg, flac}));
    EXPECT_EQ(sort_files(files, SortOption::BpmDesc, read_tags), (QStringList{flac, ogg, opus}));
}

TEST(OtherFormatsRead, CoversWhereEachFormatKeepsThem)
{
    const QByteArray front = test::jpeg_image();
    const QByteArray back = other_png();
    const QJsonArray back_then_front{test::spec_picture(4, back), test::spec_picture(3, front)};
    const QJsonArray front_only{test::spec_picture(3, front)};
    struct Case {
        const char* name;
        QJsonObject spec;
        QByteArray cover; // empty: none
    };
    QJsonObject legacy = tags_spec({{"TITLE", {"Old Ogg"}}});
    legacy.insert("coverart", QString::fromLatin1(front.toBase64()));
    const QList<Case> cases{
        {"Back first – Ёлка.flac", tags_spec({{"TITLE", {"T"}}}, back_then_front), front},
        {"Vorbis.ogg", tags_spec({}, front_only), front},
        {"Legacy COVERART.ogg", legacy, front},
        {"Opus 🎧.opus", tags_spec({}, QJsonArray{test::spec_picture(0, back), test::spec_picture(3, front)}), front},
        // MP4 covers carry no type: the first is the cover.
        {"Store.m4a", tags_spec({}, QJsonArray{test::spec_picture(3, front), test::spec_picture(3, back)}), front},
        {"AIFF ID3 chunk.aiff", tags_spec({{"TIT2", {"T"}}}, back_then_front), front},
        // A back cover alone is no cover, as in an MP3; a picture of type
        // "other" (ffmpeg marks none) is.
        {"Only a back cover.aiff", tags_spec({{"TIT2", {"T"}}}, QJsonArray{test::spec_picture(4, back)}), {}},
        {"Only a back cover.flac", tags_spec({{"TITLE", {"T"}}}, QJsonArray{test::spec_picture(4, back)}), {}},
        {"Other, then artist.flac",
         tags_spec({{"TITLE", {"T"}}}, QJsonArray{test::spec_picture(8, back), test::spec_picture(0, front)}), front},
        {"Windows.wma", tags_spec({}, front_only), front},
        {"Stream.aac", tags_spec({{"TIT2", {"T"}}}, front_only), front},
        {"No picture.flac", tags_spec({{"TITLE", {"T"}}}), {}},
        {"No picture.m4a", tags_spec({{"©nam", {"T"}}}), {}},
    };
    const QString dir = test::make_temp_dir(QStringLiteral("covers"));
    QStringList bare;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::other_program_file(dir, QString::fromUtf8(c.name), c.spec);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(read_cover(path), c.cover.isEmpty() ? Cover() : Cover(c.cover));
        if (c.cover.isEmpty())
            bare << path;
        // mutagen sees the pictures where they were put (its view leaves
        // the legacy comment out, and takes an ADTS stream with an ID3 tag
        // for an MP3 it cannot sync to).
        if (!c.cover.isEmpty() && !c.spec.contains("coverart") && !path.endsWith(".aac")) {
            const auto view = test::mutagen_view(path);
            ASSERT_TRUE(view);
            // ASF pictures are attributes to its view.
            EXPECT_GT(view->value("pictures").toArray().size() +
                          view->value("raw").toObject().value("WM/Picture").toArray().size(),
                      0);
        }
    }

    // ffmpeg's attached pictures, as a ripper or a converter leaves them.
    const QString png = QDir(dir).filePath("cover.png");
    test::write_file(png, test::png_image());
    for (const char* name : {"ffmpeg cover.flac", "ffmpeg cover.m4a"}) {
        SCOPED_TRACE(name);
        const QString tone = test::ffmpeg_tone(dir, QStringLiteral("tone ") + QString::fromLatin1(name));
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        test::ffmpeg({"-i", "file:" + tone, "-i", "file:" + png, "-map", "0", "-map", "1", "-c:a", "copy", "-c:v",
                      "copy", "-disposition:v", "attached_pic", "file:" + path});
        QFile::remove(tone);
        EXPECT_EQ(read_cover(path), Cover(test::png_image()));
    }

    // The command line sees them through the library index: `tags show`
    // names each cover, `find --missing cover` lists only the bare files.
    const auto shown = test::run_cli({"tags", "show", QDir(dir).filePath("Back first – Ёлка.flac"),
                                      QDir(dir).filePath("Store.m4a")});
    ASSERT_EQ(shown.exit_code, 0) << shown.err.toStdString();
    for (const QString& line : shown.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject cover = json_line(line).value("cover").toObject();
        EXPECT_EQ(cover.value("bytes").toInt(), front.size()) << line.toStdString();
        EXPECT_EQ(cover.value("mime").toString(), QStringLiteral("image/jpeg")) << line.toStdString();
    }
    const auto missing = test::run_cli({"find", "--missing", "cover", dir});
    ASSERT_EQ(missing.exit_code, 0) << missing.err.toStdString();
    QStringList found = missing.out.split('\n', Qt::SkipEmptyParts);
    found.sort();
    bare.sort();
    EXPECT_EQ(found, bare);
}

TEST(OtherFormatsRead, KeysWhereTaggersKeepThem)
{
    const QString dir =
        expect_read(QStringLiteral("keys"), QStringLiteral("key"),
                    {
                        {"iTunes.m4a", tags_spec({{"----:com.apple.iTunes:initialkey", {"8A"}}}), "8A"},
                        {"Mixed In Key.m4a", tags_spec({{"----:com.apple.iTunes:INITIALKEY", {"Am"}}}), "Am"},
                        {"Other tagger.m4a", tags_spec({{"----:com.apple.iTunes:KEY", {"F#m"}}}), "F#m"},
                        {"Windows.wma", tags_spec({{"WM/InitialKey", {"11B"}}}), "11B"},
                        {"Vorbis.flac", tags_spec({{"INITIALKEY", {"Dbm"}}}), "Dbm"},
                        {"Plain KEY.ogg", tags_spec({{"KEY", {"Dm"}}}), "Dm"},
                        {"AIFF.aiff", tags_spec({{"TKEY", {"Abm"}}}), "Abm"},
                        {"No key.m4a", tags_spec({{"©nam", {"T"}}}), ""},
                    });
    // `find` takes the key from the index in any notation: 8A is A minor.
    const auto found = test::run_cli({"find", "--key", "8A", dir});
    ASSERT_EQ(found.exit_code, 0) << found.err.toStdString();
    QStringList lines = found.out.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QDir(dir).filePath("Mixed In Key.m4a"), QDir(dir).filePath("iTunes.m4a")}));
}

TEST(OtherFormatsRead, CommandLineShowsSeveralValuesAndTempos)
{
    const QString dir = test::make_temp_dir(QStringLiteral("show"));
    const QString flac = test::other_program_file(
        dir, QStringLiteral("Daft Punk – One More Time.flac"),
        tags_spec({{"ARTIST", {"Flac Artist 1", "Second Artist"}}, {"BPM", {"128.5"}}}));
    const QString m4a =
        test::other_program_file(dir, QStringLiteral("Store.m4a"), tags_spec({{"©ART", {"A", "B"}}}));
    ASSERT_FALSE(flac.isEmpty() || m4a.isEmpty());
    // Twice: read from the files, then answered by the index.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto shown = test::run_cli({"tags", "show", flac, m4a});
        ASSERT_EQ(shown.exit_code, 0) << shown.err.toStdString();
        const QStringList lines = shown.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(json_line(lines[0]).value("artist").toString(), QStringLiteral("Flac Artist 1/Second Artist"));
        EXPECT_EQ(json_line(lines[0]).value("bpm").toString(), QStringLiteral("128.5"));
        EXPECT_EQ(json_line(lines[1]).value("artist").toString(), QStringLiteral("A/B"));
    }
    const auto found = test::run_cli({"find", "--bpm", "128.4-128.6", dir});
    ASSERT_EQ(found.exit_code, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.split('\n', Qt::SkipEmptyParts), QStringList{flac});
}

TEST(OtherFormatsRead, IndexEntriesOfTheEarlierReadersAreReadAgain)
{
    const QString dir = test::make_temp_dir(QStringLiteral("index upgrade"));
    const QString flac = test::other_program_file(
        dir, QStringLiteral("Ёлка – Cover.flac"),
        tags_spec({{"ARTIST", {"A", "B"}}, {"BPM", {"128.5"}}}, QJsonArray{test::spec_picture(3, test::png_image())}));
    ASSERT_FALSE(flac.isEmpty());
    const QString db = QDir(dir).filePath(QStringLiteral("cache/library.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).path()));
    {
        // What the earlier readers stored for this file, under the format
        // number they stored it with: no cover, the values run together.
        LibraryIndex earlier(db);
        IndexReaders readers = default_index_readers();
        readers.record = [](const QString& path) {
            TagRecord r = read_tags(path);
            r.insert(QStringLiteral("artist"), QStringLiteral("A B"));
            r.insert(QStringLiteral("bpm"), QStringLiteral("128"));
            return r;
        };
        readers.cover = [](const QString&) { return CoverFacts{}; };
        ASSERT_EQ(refresh_index(earlier, {flac}, readers).reads, 1);
    }
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        d.setDatabaseName(db);
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 4")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));

    // The file's stamp is unchanged, yet its entry is not trusted.
    LibraryIndex index(db);
    ASSERT_TRUE(index.usable());
    EXPECT_TRUE(index.rebuilt());
    const IndexRefresh r = refresh_index(index, {flac}, default_index_readers());
    EXPECT_EQ(r.reads, 1);
    const IndexedFile entry = r.files.value(flac);
    EXPECT_EQ(entry.cover, (CoverFacts{test::png_image().size(), QStringLiteral("image/png")}));
    EXPECT_EQ(entry.record.value("artist"), QStringLiteral("A/B"));
    EXPECT_EQ(entry.record.value("bpm"), QStringLiteral("128.5"));
    EXPECT_EQ(index.matching({index_key(flac)}, IndexQuery{{}, {}, {}, {}, {QStringLiteral("cover")}}),
              std::optional<QStringList>(QStringList{}));
}
