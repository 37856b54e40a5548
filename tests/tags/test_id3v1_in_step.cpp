// An MP3's ID3v1 tag follows every save: a changed or cleared field no longer
// shows its old value in mutagen's default view (which fills missing ID3v2
// frames from ID3v1) or in players reading ID3v1, what a save does not change
// keeps its bytes, an APE tag or Lyrics3 block before it stays as it is, and a
// file without one never gets one.

#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "old_tags_support.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace selvane;
using test::le32;

namespace {

// Writes tags with mutagen (Debian's python3-mutagen) into `path`; the
// script sees the path as `path` and the ID3 frame classes it uses.
void mutagen_writes(const QString& path, const QString& script)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON, COMM\n"
                                                    "path = sys.argv[1]\n") + script,
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// What mutagen writes for a DJ's track with `ID3.save(v1=...)`: version 2.4
// and, with v1 = 2, an ID3v1.1 tag made from it (without the comment: mutagen
// looks for a frame keyed "COMM" where its keys are "COMM::eng").
void mutagen_track(const QString& path, int v1)
{
    test::write_file(path, test::mp3_audio(40));
    mutagen_writes(path, QStringLiteral("t = ID3()\n"
                                        "t.add(TIT2(encoding=3, text='Strobe'))\n"
                                        "t.add(TPE1(encoding=3, text='deadmau5'))\n"
                                        "t.add(TALB(encoding=3, text='For Lack of a Better Name'))\n"
                                        "t.add(TDRC(encoding=3, text='2009'))\n"
                                        "t.add(TRCK(encoding=3, text='7/10'))\n"
                                        "t.add(TCON(encoding=3, text='House'))\n"
                                        "t.add(COMM(encoding=3, lang='eng', desc='', text='Original Mix'))\n"
                                        "t.save(path, v1=%1)\n")
                             .arg(v1));
}

QByteArray padded(const QByteArray& text, int width, char fill = '\0')
{
    return text.leftJustified(width, fill, true);
}

// An ID3v1.0 tag as Winamp wrote it: fields padded with blanks, the
// comment's included, no track.
QByteArray winamp_v10()
{
    return "TAG" + padded("Sandstorm", 30, ' ') + padded("Darude", 30, ' ') + padded("Before the Storm", 30, ' ') +
           "1999" + padded("Ripped by WinAmp 2.91", 30, ' ') + char(18);
}

// An APEv2 tag with header and footer holding one ReplayGain item, as
// foobar2000 and mp3gain leave it before the ID3v1 tag.
QByteArray ape_tag()
{
    const QByteArray value("-6.50 dB");
    const QByteArray item = le32(quint32(value.size())) + le32(0) + "REPLAYGAIN_TRACK_GAIN" + '\0' + value;
    const auto frame = [&](quint32 flags) {
        return "APETAGEX" + le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000u) + item + frame(0x80000000u);
}

// A Lyrics3v2 block: its fields, their size in six digits, "LYRICS200".
QByteArray lyrics3()
{
    const QByteArray block = "LYRICSBEGIN" + QByteArray("IND00002") + "10" + "LYR00018" + "[00:01]Sandstorm!";
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

// The file another tagger left: an ID3v2.3 tag with room, the audio, a
// Lyrics3 block, an APE tag, then an ID3v1.1 tag.
void tagged_with_ape_and_lyrics(const QString& path)
{
    const QByteArray frames = test::id3_frame("TIT2", test::bytes("\x00Sandstorm")) +
                              test::id3_frame("TPE1", test::bytes("\x00"
                                                                  "Darude")) +
                              test::id3_frame("TYER", test::bytes("\x00"
                                                                  "1999")) +
                              test::id3_frame("TCON", test::bytes("\x00(35)"));
    const QByteArray v11 = "TAG" + padded("Sandstorm", 30) + padded("Darude", 30) + padded("Before the Storm", 30) +
                           "1999" + padded("Radio Edit", 28) + '\0' + char(5) + char(35);
    test::write_file(path, test::id3_tag(3, frames + QByteArray(600, '\0')) + test::mp3_audio(40) + lyrics3() + ape_tag() +
                               v11);
}

// The ID3v1 fields as texts: number texts for year, track and genre, empty
// where the field is empty (genre 255).
struct V1 {
    QString title, artist, album, year, comment, track, genre;
};

// mutagen's ID3v1 frames as V1 (mutagen shows the genre as its number).
V1 v1_from_mutagen(const QJsonObject& v1)
{
    const auto text = [&](const char* id) {
        const QJsonArray values = v1.value(QLatin1String(id)).toArray();
        return values.isEmpty() ? QString() : values.first().toString();
    };
    return {text("TIT2"), text("TPE1"), text("TALB"), text("TDRC"), text("COMM"), text("TRCK"), text("TCON")};
}

// TagLib's ID3v1 tag as V1 (TagLib names the genre; back to its number).
std::optional<V1> v1_from_taglib(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.hasID3v1Tag())
        return std::nullopt;
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag();
    // TagLib keeps the blanks Winamp padded a version-1.0 comment with.
    const auto q = [](const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)).trimmed(); };
    const auto number = [](unsigned n) { return n ? QString::number(n) : QString(); };
    const QString genre = q(tag->genre());
    return V1{q(tag->title()),   q(tag->artist()),   q(tag->album()),
              number(tag->year()), q(tag->comment()), number(tag->track()),
              genre.isEmpty() ? QString() : QString::number(_id3v1_genre_number(genre))};
}

void expect_v1(const V1& seen, const V1& want, const char* reader)
{
    SCOPED_TRACE(reader);
    EXPECT_EQ(seen.title, want.title);
    EXPECT_EQ(seen.artist, want.artist);
    EXPECT_EQ(seen.album, want.album);
    EXPECT_EQ(seen.year, want.year);
    EXPECT_EQ(seen.comment, want.comment);
    EXPECT_EQ(seen.track, want.track);
    EXPECT_EQ(seen.genre, want.genre);
}

struct Span {
    int begin;
    int end;
};

struct Case {
    const char* name;
    QString file;
    std::function<void(const QString&)> make;
    TagRecord change;
    std::optional<V1> v1; // none: the file has no ID3v1 tag, before and after
    std::vector<Span> kept;
};

} // namespace

TEST(Id3v1InStep, SavesBringTheId3v1TagInStepAndKeepWhatTheyDoNotChange)
{
    const QString dir = test::make_temp_dir(QStringLiteral("id3v1 in step"));
    const std::vector<Case> cases{
        {"mutagen v1.1: a title outside Latin-1 and a genre with a number",
         QStringLiteral("deadmau5 – Strobe.mp3"),
         [](const QString& p) { mutagen_track(p, 2); },
         {{"title", "Ночь в Москве (Extended Mix)"}, {"genre", "Drum & Bass"}},
         V1{"???? ? ?????? (Extended Mix)", "deadmau5", "For Lack of a Better Name", "2009", "", "7", "127"},
         {{0, 3}, {33, 127}}},
        {"mutagen v1.1: album and comment cleared, a new track",
         QStringLiteral("Strobe (Cleared) 🎧.mp3"),
         [](const QString& p) { mutagen_track(p, 2); },
         {{"album", ""}, {"comment", ""}, {"tracknumber", "3/12"}},
         V1{"Strobe", "deadmau5", "", "2009", "", "3", "35"},
         {{0, 63}, {93, 97}, {127, 128}}},
        {"mutagen v1.1: only the tempo changes",
         QStringLiteral("Strobe – BPM only.mp3"),
         [](const QString& p) { mutagen_track(p, 2); },
         {{"bpm", "128"}},
         V1{"Strobe", "deadmau5", "For Lack of a Better Name", "2009", "", "7", "35"},
         {{0, 128}}},
        {"Winamp v1.0 alone: a long artist with an accent, a genre without a number",
         QStringLiteral("Darude – Sandstorm (Winamp).mp3"),
         [](const QString& p) { test::write_file(p, test::mp3_audio(40) + winamp_v10()); },
         {{"artist", "Café del Mar & Friends feat. Somebody Long"}, {"genre", "Deep House"}},
         V1{"Sandstorm", "Café del Mar & Friends feat. S", "Before the Storm", "1999", "Ripped by WinAmp 2.91", "", ""},
         {{0, 33}, {63, 127}}},
        {"APE tag and Lyrics3 before ID3v1: date, a vinyl track, genre in other case",
         QStringLiteral("Darude – Sandstorm [APE].mp3"),
         tagged_with_ape_and_lyrics,
         {{"date", "2021-03-04"}, {"tracknumber", "A1"}, {"genre", "techno"}},
         V1{"Sandstorm", "Darude", "Before the Storm", "2021", "Radio Edit", "", "18"},
         {{0, 93}, {97, 125}}},
        {"no ID3v1: none is added",
         QStringLiteral("Strobe – v2 only.mp3"),
         [](const QString& p) { mutagen_track(p, 0); },
         {{"title", "Strobe (Edit)"}, {"album", ""}},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir).filePath(c.file);
        c.make(path);
        const QByteArray old_bytes = test::read_file(path);
        ASSERT_EQ(old_bytes.right(128).startsWith("TAG"), c.v1.has_value());
        const TagSaveResult result = test::save_changes(path, c.change);
        ASSERT_TRUE(result.saved()) << result.message().toStdString();
        const QByteArray now = test::read_file(path);

        // Everything between the ID3v2 tag and the last 128 bytes (the audio,
        // a Lyrics3 block, an APE tag) is as it was.
        const auto middle = [](const QByteArray& b) {
            const qint64 begin = _id3v2_tag_end(b.left(10));
            return b.mid(begin, b.size() - 128 - begin);
        };
        EXPECT_TRUE(middle(now) == middle(old_bytes));

        const auto view = test::mutagen_view(path);
        ASSERT_TRUE(view);
        if (!c.v1) {
            EXPECT_TRUE(view->value(QStringLiteral("v1")).isNull());
            EXPECT_FALSE(v1_from_taglib(path));
            EXPECT_TRUE(now.right(128) == old_bytes.right(128));
        } else {
            expect_v1(v1_from_mutagen(view->value(QStringLiteral("v1")).toObject()), *c.v1, "mutagen");
            const auto taglib = v1_from_taglib(path);
            ASSERT_TRUE(taglib);
            expect_v1(*taglib, *c.v1, "TagLib");
            for (const Span& s : c.kept)
                EXPECT_TRUE(now.right(128).mid(s.begin, s.end - s.begin) == old_bytes.right(128).mid(s.begin, s.end - s.begin))
                    << "bytes " << s.begin << " to " << s.end;
        }
        // Every reader shows the record: this program, TagLib's ID3v2 view
        // and mutagen's default view, where a cleared field shows nothing.
        const TagRecord read = read_tags(path);
        const TagRecord taglib_v2 = test::taglib_read(path).record;
        for (auto it = c.change.cbegin(); it != c.change.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(read.value(it.key()), it.value());
            if (it.key() == QLatin1String("title") || it.key() == QLatin1String("album") ||
                it.key() == QLatin1String("genre")) {
                EXPECT_EQ(taglib_v2.value(it.key()), it.value());
                EXPECT_EQ(test::mutagen_easy(*view, it.key()),
                          it.value().isEmpty() ? QStringList() : QStringList{it.value()});
            }
            if (it.key() == QLatin1String("comment") && it.value().isEmpty()) {
                EXPECT_TRUE(test::mutagen_frame_text(*view, QStringLiteral("COMM")).isEmpty());
            }
        }
    }
}

TEST(Id3v1InStep, TheApeTagBeforeTheId3v1TagStillReadsInTagLib)
{
    const QString path = QDir(test::make_temp_dir(QStringLiteral("ape"))).filePath(QStringLiteral("Ápé – tag.mp3"));
    tagged_with_ape_and_lyrics(path);
    ASSERT_TRUE(test::save_changes(path, {{"title", "Sandstorm (Original Mix) – long enough to be cut"}}).saved());
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.APETag(false));
    EXPECT_EQ(file.APETag(false)->itemListMap()["REPLAYGAIN_TRACK_GAIN"].toString(), "-6.50 dB");
    ASSERT_TRUE(file.hasID3v1Tag());
    EXPECT_EQ(file.ID3v1Tag()->title(), "Sandstorm (Original Mix) ? lon");
}

TEST(Id3v1InStep, TheTagKeepsItsLimitsAndItsForm)
{
    const QByteArray v11 = "TAG" + padded("Title", 30) + padded("Artist", 30) + padded("Album", 30) + "1997" +
                           padded("Comment", 28) + '\0' + char(7) + char(35);
    const TagRecord before = _read_id3v1(v11);
    const auto with = [&](const TagRecord& changes) {
        TagRecord after = before;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            after.insert(it.key(), it.value());
        return _id3v1_in_step(v11, before, after);
    };
    // Nothing changed, nothing written; no tag, none made.
    EXPECT_EQ(with({}), v11);
    EXPECT_EQ(_id3v1_in_step(QByteArray(), before, {{"title", "New"}}), QByteArray());
    EXPECT_EQ(_id3v1_in_step(QByteArray(128, 'x'), before, {{"title", "New"}}), QByteArray());
    // A cleared track gives the comment its 30 bytes (version 1.0).
    const QByteArray no_track = with({{"tracknumber", ""}, {"comment", "A comment of twenty-nine chrs"}});
    EXPECT_EQ(_read_id3v1(no_track).value("comment"), "A comment of twenty-nine chrs");
    EXPECT_FALSE(_read_id3v1(no_track).contains("tracknumber"));
    // A track over 255, a date without a leading year, an emoji.
    const TagRecord odd = _read_id3v1(with({{"tracknumber", "300"}, {"date", "17.05.2019"}, {"title", "Drop 🎧 it"}}));
    EXPECT_FALSE(odd.contains("tracknumber"));
    EXPECT_FALSE(odd.contains("date"));
    EXPECT_EQ(odd.value("title"), "Drop ? it");
    // Genres by name, letter case aside; several values by their first.
    EXPECT_EQ(_id3v1_genre_number("Pop/Funk"), 62);
    EXPECT_EQ(_id3v1_genre_number("house/Techno"), 35);
    EXPECT_EQ(_id3v1_genre_number("Tech House"), 255);
    EXPECT_EQ(_id3v1_genre_number(""), 255);
}
