// Converted and normalised copies of files as other programs tag them:
// several values, fractional tempos, keys and covers go over as each target
// format holds them, read back by TagLib (through this program's reader) and
// by mutagen.

#include "audio/convert.h"
#include "audio/normalize.h"
#include "audio/tools.h"
#include "tags/copy_tags.h"
#include "tags/tag_file.h"

#include "support/mutagen_view.h"
#include "support/other_formats.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

using Fields = QList<QPair<QString, QStringList>>;

// A file's ID3 text frame as TagLib reads it, several values joined by "/".
QString taglib_text(const QString& path, const char* id)
{
    for (const test::TagLibFrame& f : test::taglib_frames(path).frames) {
        if (f.id == id)
            return QString(f.content).replace(QLatin1Char('|'), QLatin1Char('/'));
    }
    return {};
}

// Values of a Vorbis comment or MP4 atom as mutagen reads them, by the
// format's own key in any letter case.
QStringList mutagen_raw(const QJsonObject& view, const QString& key)
{
    const QJsonObject raw = view.value(QStringLiteral("raw")).toObject();
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
            QStringList out;
            for (const QJsonValue& v : it.value().toArray())
                out << v.toString();
            return out;
        }
    }
    return {};
}

struct Source {
    const char* name;
    Fields fields;
    QString bpm; // as the record reads it
    QString genre = QStringLiteral("House/Deep House");
};

// The same track as each format's taggers write it: two artists, two
// genres, a fractional tempo (a whole one in MP4's tmpo), the key, and a
// back cover before the front cover where the format keeps picture types.
QList<Source> sources()
{
    return {
        {"Flac Artist 1 – Ёлка.flac",
         {{"ARTIST", {"A", "B"}}, {"GENRE", {"House", "Deep House"}}, {"BPM", {"128.5"}}, {"INITIALKEY", {"8A"}}},
         "128.5"},
        {"Vorbis – Café.ogg",
         {{"ARTIST", {"A", "B"}}, {"GENRE", {"House", "Deep House"}}, {"BPM", {"128,5"}}, {"INITIALKEY", {"8A"}}},
         "128.5"},
        {"Opus 🎧.opus",
         {{"ARTIST", {"A", "B"}}, {"GENRE", {"House", "Deep House"}}, {"BPM", {"128.5"}}, {"KEY", {"8A"}}}, "128.5"},
        {"iTunes Store.m4a",
         {{"©ART", {"A", "B"}},
          {"©gen", {"House", "Deep House"}},
          {"tmpo", {"128"}},
          {"----:com.apple.iTunes:initialkey", {"8A"}}},
         "128"},
        {"AIFF – Ünï.aiff",
         {{"TPE1", {"A", "B"}}, {"TCON", {"House", "Deep House"}}, {"TBPM", {"128.5"}}, {"TKEY", {"8A"}}},
         "128.5"},
        // mutagen puts an ASF file's second genre where TagLib reads it
        // first: one genre here, the artists of two places.
        {"Windows Media.wma",
         {{"Author", {"A", "B"}}, {"WM/Genre", {"House"}}, {"WM/BeatsPerMinute", {"128.5"}}, {"WM/InitialKey", {"8A"}}},
         "128.5", "House"},
    };
}

QByteArray back_cover()
{
    return test::png_image() + QByteArray("back");
}

class CopyOtherFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_FFMPEG(QStringLiteral("/usr/bin/ffmpeg"));
        src = test::make_temp_dir(QStringLiteral("other-src"));
    }
    void TearDown() override { set_FFMPEG(QString()); }

    QString tagged(const Source& s)
    {
        QJsonObject spec{{QStringLiteral("tags"), test::spec_tags(s.fields)}};
        spec.insert(QStringLiteral("pictures"),
                    QJsonArray{test::spec_picture(4, back_cover()), test::spec_picture(3, test::jpeg_image())});
        return test::other_program_file(src, QString::fromUtf8(s.name), spec);
    }
    LogSink sink()
    {
        return [this](const QString& t) { lines << t; };
    }

    QString src;
    QStringList lines;
};

} // namespace

TEST_F(CopyOtherFormats, IntoMp3AndWavSeveralValuesGoAsTheRecordJoinsThem)
{
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.name);
        const QString path = tagged(s);
        ASSERT_FALSE(path.isEmpty());
        // MP4 keeps no picture types: its first picture is the cover.
        const QByteArray front = path.endsWith(".m4a") ? back_cover() : test::jpeg_image();
        for (const QString& format : QStringList{"MP3", "WAV"}) {
            SCOPED_TRACE(format.toStdString());
            const QString out = test::make_temp_dir(QStringLiteral("other-out"));
            ASSERT_EQ(convert_audio(path, out, format, 192, sink()), FileOutcome::Done) << lines.join("").toStdString();
            const QString copy = convert_output_path(path, out, format);
            const TagRecord record = read_tags(copy);
            EXPECT_EQ(record.value("artist"), QStringLiteral("A/B"));
            EXPECT_EQ(record.value("genre"), s.genre);
            EXPECT_EQ(record.value("bpm"), s.bpm);
            EXPECT_EQ(record.value("key"), QStringLiteral("8A"));
            EXPECT_EQ(read_cover(copy), Cover(front));
            EXPECT_EQ(taglib_text(copy, "TPE1"), QStringLiteral("A/B"));
            EXPECT_EQ(taglib_text(copy, "TBPM"), s.bpm);
            const auto view = test::mutagen_view(copy);
            ASSERT_TRUE(view);
            EXPECT_EQ(test::mutagen_frame_text(*view, "TPE1").join('/'), QStringLiteral("A/B"));
            EXPECT_EQ(test::mutagen_frame_text(*view, "TCON").join('/'), s.genre);
            EXPECT_EQ(test::mutagen_frame_text(*view, "TKEY"), QStringList{"8A"});
        }
    }
}

TEST_F(CopyOtherFormats, IntoFlacOggAndMp4SeveralValuesStaySeparate)
{
    // An MP3 of a version-4 tagger as a further source: its frames hold the
    // values apart as the other formats do.
    const QString mp3 = test::other_program_file(
        src, QStringLiteral("ID3v2.4 – Nacht.mp3"),
        QJsonObject{{"tags", test::spec_tags({{"TPE1", {"A", "B"}},
                                              {"TCON", {"House", "Deep House"}},
                                              {"TBPM", {"128.5"}},
                                              {"TKEY", {"8A"}}})},
                    {"pictures", QJsonArray{test::spec_picture(3, test::jpeg_image())}}});
    ASSERT_FALSE(mp3.isEmpty());
    QStringList paths{mp3};
    for (const Source& s : sources())
        paths << tagged(s);
    ASSERT_FALSE(paths.contains(QString()));

    const QStringList targets{"copy.flac", "copy.ogg", "copy.opus", "copy.m4a"};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString bpm = read_tags(path).value("bpm");
        ASSERT_FALSE(bpm.isEmpty());
        const QString genre = read_tags(path).value("genre");
        ASSERT_FALSE(genre.isEmpty());
        const Cover front = read_cover(path);
        ASSERT_TRUE(front);
        for (const QString& target : targets) {
            SCOPED_TRACE(target.toStdString());
            const QString copy = test::ffmpeg_tone(test::make_temp_dir(QStringLiteral("other-copy")), target);
            ASSERT_EQ(carry_tags_to_copy(path, copy), std::nullopt);
            const bool mp4 = target.endsWith(".m4a");
            const TagRecord record = read_tags(copy);
            EXPECT_EQ(record.value("artist"), QStringLiteral("A/B"));
            EXPECT_EQ(record.value("genre"), genre);
            // MP4's tmpo holds a whole number: 128.5 is rounded, not cut.
            EXPECT_EQ(record.value("bpm"), mp4 && bpm == "128.5" ? QStringLiteral("129") : bpm);
            EXPECT_EQ(record.value("key"), QStringLiteral("8A"));
            EXPECT_EQ(read_cover(copy), front);
            const auto view = test::mutagen_view(copy);
            ASSERT_TRUE(view);
            EXPECT_EQ(test::mutagen_easy(*view, "artist"), (QStringList{"A", "B"}));
            EXPECT_EQ(test::mutagen_easy(*view, "genre"), genre.split('/'));
            const QStringList keys = mp4 ? mutagen_raw(*view, "----:com.apple.iTunes:initialkey")
                                         : mutagen_raw(*view, "initialkey") + mutagen_raw(*view, "key");
            EXPECT_EQ(keys, QStringList{"8A"});
        }
    }
}

TEST_F(CopyOtherFormats, NormalisedCopiesKeepTheirFormatsValuesAndCover)
{
    const QString out = test::make_temp_dir(QStringLiteral("other-norm"));
    for (const Source& s : sources()) {
        if (QString::fromUtf8(s.name).endsWith(".wma"))
            continue; // normalised into its own format only where ffmpeg writes it back
        SCOPED_TRACE(s.name);
        const QString path = tagged(s);
        ASSERT_FALSE(path.isEmpty());
        const TagRecord before = read_tags(path);
        const Cover cover = read_cover(path);
        ASSERT_EQ(normalize_audio(path, out, sink()), FileOutcome::Done) << lines.join("").toStdString();
        const QString copy = QDir(out).filePath(QFileInfo(path).fileName());
        const TagRecord after = read_tags(copy);
        for (const char* key : {"artist", "genre", "bpm", "key"})
            EXPECT_EQ(after.value(key), before.value(key)) << key;
        EXPECT_EQ(read_cover(copy), cover);
    }
}
