// Reading and writing the tags of MP3, WAV and other files.

#include "audio/tools.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/file_layout.h"
#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace selvane;
using test::Chunk;

namespace {

// The letters outside Latin-1 rule out a one-byte encoding for the artist. Being const and shared,
// the record is copied before a test changes a field.
const TagRecord SAMPLE{{"title", "Título"}, {"artist", "Ünïcødé — Тест"},
                       {"bpm", "128"},      {"key", "Am"},
                       {"rating", "4"},     {"comment", "c"}};

// Loops call this with one name again and again, each call replacing the file's content.
QString file_in(const QString& dir, const QString& name, const QByteArray& content)
{
    const QString path = QDir(dir).filePath(name);
    test::write_file(path, content);
    return path;
}

// Chunk identifiers of a WAV file in order, walked by their sizes.
QList<QByteArray> chunk_ids(const QByteArray& wav)
{
    QList<QByteArray> ids;
    // Chunks start behind the 12 bytes of "RIFF", size and "WAVE". The signed difference goes
    // negative when a size points past the end, which also ends the walk.
    for (qsizetype pos = 12; wav.size() - pos >= 8;) {
        ids << wav.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        // An odd chunk is followed by a pad byte its size does not count: 3 bytes of data take 8 +
        // 3 + 1 = 12.
        pos += 8 + size + (size & 1);
    }
    return ids;
}

// Makes 0.3 seconds of silence in the format ffmpeg takes from the extension of the name. An empty
// path means that ffmpeg is missing or failed, and the caller has to check for it.
QString make_with_ffmpeg(const QString& dir, const QString& name, const QStringList& metadata)
{
    const QString ffmpeg = _find_ffmpeg();
    if (ffmpeg.isEmpty())
        return {};
    const QString path = QDir(dir).filePath(name);
    QStringList args{"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "0.3"};
    for (const QString& m : metadata)
        args << "-metadata" << m;
    // The output path goes last, because ffmpeg applies the options before a file to that file.
    args << "-y" << path;
    return run_tool(ffmpeg, args, {{}, 60000}).exit_code == 0 ? path : QString();
}

// A tag as a whole-file rewrite writes it: with room for later saves.
QByteArray padded(const QByteArray& tag)
{
    // The expected bytes are built with the codec's own helpers, so the tests pin down where the
    // tag goes and not how much room it gets.
    return _pad_id3v2(tag, tag.size() + _tag_padding(tag.size()));
}

} // namespace

// The upper-case extension must be recognised like the lower-case one.
TEST(TagFileMp3, UntaggedFileGainsATagInFront)
{
    const QString dir = test::make_temp_dir();
    const QByteArray audio = test::mp3_audio();
    const QString path = file_in(dir, "a.MP3", audio);
    EXPECT_EQ(write_tags(path, SAMPLE, test::png_image()), QStringLiteral("gespeichert"));
    const QByteArray written = test::read_file(path);
    const QByteArray tag = padded(_build_id3v2(SAMPLE, test::png_image()));
    EXPECT_EQ(written, tag + audio);
    EXPECT_EQ(read_tags(path), SAMPLE);
    EXPECT_EQ(read_cover(path), test::png_image());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"a.MP3"});
}

TEST(TagFileMp3, ReplacesAVersion4TagWithFooterAndDropsTheCover)
{
    const QString dir = test::make_temp_dir();
    const QByteArray audio = test::mp3_audio();
    const QByteArray v1 = "TAG" + QByteArray(125, 'v'); // a version-1 tag follows the record
    // The flag 0x10 announces a footer, 10 bytes behind the frames that the tag's size does not
    // count. If they were missed, they would stay in front of the audio.
    const QByteArray old = test::id3_tag(4,
                                         test::id3_frame("TIT2", QByteArray("\x03Old", 4), 4) +
                                             test::id3_frame("APIC", _encode_apic_frame(test::jpeg_image()), 4),
                                         0x10);
    const QString path = file_in(dir, "b.mp3", old + audio + v1);
    // Without this check the missing cover at the end would prove nothing.
    ASSERT_TRUE(read_cover(path).has_value());
    EXPECT_EQ(write_tags(path, {{"title", "New"}}, std::nullopt), QStringLiteral("gespeichert"));
    const QByteArray written = test::read_file(path);
    EXPECT_EQ(_strip_id3v2(written), audio + written.right(128));
    // The fields the version-1 tag holds and the record does not are emptied
    // there, so they do not show from the version-1 tag instead.
    EXPECT_EQ(_read_id3v1(written.right(128)), (TagRecord{{"title", "New"}}));
    TagRecord fields = _read_id3v2(written);
    fields.removeIf([](const auto& field) { return field.value().isEmpty(); });
    EXPECT_EQ(fields, (TagRecord{{"title", "New"}}));
    EXPECT_EQ(read_tags(path).value("artist"), "");
    EXPECT_FALSE(read_cover(path).has_value());
}

TEST(TagFileMp3, KeepsPermissions)
{
    const QString dir = test::make_temp_dir();
    const QString path = file_in(dir, "p.mp3", test::mp3_audio(2));
    // 0640 differs from the usual 0644, so a new file put in place of the old one without its mode
    // would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_EQ(write_tags(path, SAMPLE, std::nullopt), QStringLiteral("gespeichert"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Two tag chunks, one in each spelling, sit among the others. The save removes both and puts one
// "id3 " chunk at the end, while the other chunks keep their order and bytes.
TEST(TagFileWav, KeepsChunksDropsEveryTagAndAppendsOneLast)
{
    const QString dir = test::make_temp_dir();
    const QList<Chunk> pcm = test::pcm_chunks(16);
    const QByteArray first = _build_id3v2({{"title", "First"}});
    const QByteArray second = _build_id3v2({{"title", "Second"}}, test::jpeg_image());
    const QByteArray odd("odd");
    const QString path =
        file_in(dir, "w.wav", test::wav_file({pcm[0], {"ID3 ", first}, {"LIST", odd}, {"id3 ", second}, pcm[1]}));
    // The first tag chunk is the one read, upper case or not.
    EXPECT_EQ(read_tags(path).value("title"), QStringLiteral("First"));
    // The second tag does have a cover, so the two are not merged.
    EXPECT_FALSE(read_cover(path).has_value());

    TagRecord record = SAMPLE;
    record.insert("title", "Odd");
    // One more ASCII letter adds one byte. Padding could change the parity again, which is why the
    // padded length is asserted below.
    if (_build_id3v2(record).size() % 2 == 0)
        record.insert("title", "Odds"); // the tag's length must be odd
    const QByteArray tag = padded(_build_id3v2(record));
    ASSERT_EQ(tag.size() % 2, 1);
    EXPECT_EQ(write_tags(path, record, std::nullopt), QStringLiteral("gespeichert"));
    const QByteArray out = test::read_file(path);
    // The byte that evens out the tag is part of the chunk's content and counted in its size,
    // unlike the pad byte behind the 3 bytes of LIST.
    EXPECT_EQ(out, test::wav_file({pcm[0], {"LIST", odd}, pcm[1], {"id3 ", tag + '\0'}}));
    EXPECT_EQ(qFromLittleEndian<quint32>(out.constData() + 4), quint32(out.size() - 8));
    EXPECT_EQ(chunk_ids(out), (QList<QByteArray>{"fmt ", "LIST", "data", "id3 "}));
    // The chunk ends the file: tag.size() + 1 bytes of content with the 4-byte size field before
    // them, which puts that field at tag.size() + 5 from the end.
    EXPECT_EQ(qFromLittleEndian<quint32>(out.constData() + out.size() - tag.size() - 5), quint32(tag.size() + 1));
    EXPECT_EQ(read_tags(path), record);
}

TEST(TagFileWav, TruncatedLastChunkKeepsItsBytesUnderATrueSize)
{
    const QString dir = test::make_temp_dir();
    const QList<Chunk> pcm = test::pcm_chunks(8);
    QByteArray cut = test::wav_file(pcm);
    cut.chop(5);  // the data chunk now claims 5 bytes more than there are
    cut += "xyz"; // ... and ends on 3 odd bytes (still inside the data)
    const QString path = file_in(dir, "cut.wav", cut);
    EXPECT_EQ(write_tags(path, {{"title", "T"}}, std::nullopt), QStringLiteral("gespeichert"));
    // 8 samples of 16 bits claim 16 bytes, of which 16 - 5 + 3 = 14 are there. The size has to
    // become 14, or a reader would take the first bytes of the new chunk for sound.
    const QByteArray data = pcm[1].second.chopped(5) + "xyz";
    EXPECT_EQ(test::read_file(path),
              test::wav_file({pcm[0], {"data", data}, {"id3 ", padded(_build_id3v2({{"title", "T"}}))}}));
    EXPECT_EQ(read_tags(path).value("title"), QStringLiteral("T"));
}

TEST(TagFileWav, InvalidHeadersAreLeftUntouched)
{
    const QString dir = test::make_temp_dir();
    // The first content is 11 bytes long, one short of a full RIFF header, and the last is an
    // empty file.
    for (const QByteArray& content : {QByteArray("RIFF\x04\x00\x00\x00WAV", 11), QByteArray("RIFX\x04\x00\x00\x00WAVE"),
                                      QByteArray("RIFF\x04\x00\x00\x00AVI "), QByteArray()}) {
        const QString path = file_in(dir, "bad.wav", content);
        EXPECT_EQ(write_tags(path, SAMPLE, std::nullopt), QStringLiteral("Ungültige WAV-Datei"));
        EXPECT_EQ(test::read_file(path), content);
        EXPECT_TRUE(read_tags(path).isEmpty());
        EXPECT_FALSE(read_cover(path).has_value());
    }
}

TEST(TagFile, FailuresAnswerWithTextsAndLeaveFilesAlone)
{
    const QString dir = test::make_temp_dir();
    const QString missing = QDir(dir).filePath("missing.mp3");
    EXPECT_TRUE(write_tags(missing, SAMPLE, std::nullopt).startsWith(QStringLiteral("Fehler: ")));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(read_tags(missing).isEmpty());
    EXPECT_FALSE(read_cover(missing).has_value());
    EXPECT_EQ(_get_duration(missing), QString());

    // FLAC is read through TagLib but not written, so the content is left as it is.
    const QString flac = file_in(dir, "x.flac", "fLaC");
    EXPECT_EQ(write_tags(flac, SAMPLE, std::nullopt), QStringLiteral("Format nicht unterstützt"));
    EXPECT_EQ(test::read_file(flac), QByteArray("fLaC"));

    // A tag that passes 2^28 bytes is refused; the file stays as it was.
    const QByteArray before = test::mp3_audio(1);
    const QString mp3 = file_in(dir, "big.mp3", before);
    // An ID3v2 size has four bytes of 7 bits, at most 2^28 - 1 = 268435455. The cover alone is one
    // byte more, and the message names the limit.
    const QString result = write_tags(mp3, SAMPLE, QByteArray(qsizetype(1) << 28, 'x'));
    EXPECT_TRUE(result.startsWith(QStringLiteral("Fehler: "))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("268435455"))) << result.toStdString();
    EXPECT_EQ(test::read_file(mp3), before);
    // The two are x.flac and big.mp3; a temporary file left by the refused save would make three.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(TagFile, ReadsOnlyTheTagYetAsIfWhole)
{
    // A tag larger than any read-ahead, in front of audio: the prefix read
    // gives what the whole file gives.
    TagRecord record = SAMPLE;
    record.insert("comment", QString(100000, 'c'));
    const QByteArray whole = _build_id3v2(record, test::jpeg_image()) + test::mp3_audio(50);
    const QString path = file_in(test::make_temp_dir(), "big.mp3", whole);
    EXPECT_EQ(read_tags(path), _read_id3v2(whole));
    EXPECT_EQ(read_cover(path), _extract_cover_from_id3v2(whole));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // What is read stops exactly where the audio begins.
    EXPECT_EQ(_mp3_tag_bytes(file).size(), whole.size() - test::mp3_audio(50).size());
}

TEST(TagFileOther, ReadThroughTagLibWithAllEditorKeys)
{
    const QString dir = test::make_temp_dir();
    // INITIALKEY and KEY disagree here, and the first one wins. The blanks around the label and
    // the composer have to be trimmed, and the tempo must not be rounded to 128.
    const QString flac =
        make_with_ffmpeg(dir, "t.flac",
                         {"title=Flac Title", "artist=A", "album_artist=AA", "date=2020-04-01", "track=7", "BPM=127.9",
                          "INITIALKEY=F#m", "KEY=Xx", "LABEL= Lbl ", "composer= Comp "});
    ASSERT_FALSE(flac.isEmpty()) << "ffmpeg is needed to make the fixtures";
    const TagRecord r = read_tags(flac);
    // All editor fields are present, filled or not. The expected list is sorted because the record
    // gives its keys in order.
    EXPECT_EQ(QStringList(r.keys()), [] {
        QStringList k = ID3_FIELDS();
        k.sort();
        return k;
    }());
    EXPECT_EQ(r.value("title"), QStringLiteral("Flac Title"));
    EXPECT_EQ(r.value("albumartist"), QStringLiteral("AA"));
    EXPECT_EQ(r.value("date"), QStringLiteral("2020-04-01"));
    EXPECT_EQ(r.value("tracknumber"), QStringLiteral("7"));
    EXPECT_EQ(r.value("bpm"), QStringLiteral("127.9"));
    EXPECT_EQ(r.value("key"), QStringLiteral("F#m"));
    EXPECT_EQ(r.value("publisher"), QStringLiteral("Lbl"));
    EXPECT_EQ(r.value("composer"), QStringLiteral("Comp"));
    EXPECT_FALSE(read_cover(flac).has_value());

    for (const char* name : {"t.ogg", "t.m4a"}) {
        const QString path = make_with_ffmpeg(dir, name, {"title=T", "BPM=fast", "KEY=Dm"});
        ASSERT_FALSE(path.isEmpty()) << name;
        const TagRecord other = read_tags(path);
        EXPECT_EQ(other.size(), 14) << name;
        EXPECT_EQ(other.value("title"), QStringLiteral("T")) << name;
        EXPECT_EQ(other.value("bpm"), QString()) << name;
        EXPECT_FALSE(read_cover(path).has_value()) << name;
        EXPECT_EQ(write_tags(path, SAMPLE, test::png_image()), QStringLiteral("Format nicht unterstützt"));
    }
    // With no INITIALKEY in the file, KEY supplies the key.
    EXPECT_EQ(read_tags(make_with_ffmpeg(dir, "k.ogg", {"KEY=Dm"})).value("key"), QStringLiteral("Dm"));
}

TEST(TagFileSupplement, FillsOnlyEmptyTempoAndKeyFromTagLib)
{
    // TagLib exposes a TXXX frame by its description, so INITIALKEY and BPM
    // there reach the general reader but not the own codec's fields.
    const auto txxx = [](const char* description, const char* value) {
        return test::id3_frame("TXXX", QByteArray(1, '\0') + description + '\0' + value);
    };
    // The literal is split since the digits of "120" would otherwise continue the hex escape; the
    // length 4 keeps the leading NUL, at which a plain C string would end.
    const QByteArray tbpm = test::id3_frame("TBPM", QByteArray("\x00"
                                                               "120",
                                                               4));
    const QByteArray tkey = test::id3_frame("TKEY", QByteArray("\x00"
                                                               "Am",
                                                               3));
    struct Case {
        const char* name;
        QByteArray frames;
        QString bpm;
        QString key;
    };
    // The program's own frames win over TXXX: with TKEY "Am" present, INITIALKEY "F#m" is ignored.
    // A supplement is still checked, so "127,5" becomes "127.5" and "fast" is dropped.
    const Case cases[] = {
        {"key from initialkey", tbpm + txxx("INITIALKEY", "F#m"), "120", "F#m"},
        {"both present: untouched", tbpm + tkey + txxx("INITIALKEY", "F#m"), "120", "Am"},
        {"tempo as the file holds it", tkey + txxx("BPM", "127.9"), "127.9", "Am"},
        {"decimal comma read as a point", tkey + txxx("BPM", "127,5"), "127.5", "Am"},
        {"tempo not a number", tkey + txxx("BPM", "fast"), "", "Am"},
    };
    const QString dir = test::make_temp_dir();
    for (const Case& c : cases) {
        const QString path = file_in(dir, "s.mp3", test::id3_tag(3, c.frames) + test::mp3_audio(4));
        const TagRecord r = read_tags(path);
        EXPECT_EQ(r.value("bpm"), c.bpm) << c.name;
        EXPECT_EQ(r.value("key"), c.key) << c.name;
    }
}

TEST(TagFileDuration, FormatsMinutesAndSeconds)
{
    // Seconds are cut and not rounded, or 59.9 would give 1:00. Hours are not split off, so 3600
    // gives 60:00.
    const std::pair<double, const char*> cases[] = {{59.9, "0:59"}, {61, "1:01"}, {3600, "60:00"}, {0.4, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(_format_duration(seconds), QString::fromLatin1(text)) << seconds;
    const QString dir = test::make_temp_dir();
    // 8000 Hz mono 16-bit: 16000 bytes a second.
    const QString wav = file_in(dir, "d.wav", test::wav_file(test::pcm_chunks(8000 * 62 + 4000)));
    // 500000 samples at 8000 a second last 62.5 seconds, shown as 1:02.
    EXPECT_EQ(_get_duration(wav), QStringLiteral("1:02"));
    // No samples give an empty text and not "0:00".
    EXPECT_EQ(_get_duration(file_in(dir, "empty.wav", test::wav_file(test::pcm_chunks(0)))), QString());
}

TEST(TagFileNames, GuessesArtistAndTitle)
{
    struct Case {
        const char* stem;
        const char* artist;
        const char* title;
    };
    // "7 Intro" has neither a zero in front nor a closing mark, so its number stays. In "2.0 Crew"
    // the point is followed by a digit and closes nothing. A " - " splits ahead of an earlier
    // dash, so "A – B - C" gives "A – B" and "C"; of two hyphens the first one splits.
    const Case cases[] = {
        // Track numbers: zero padded, or closed by ".", ")", "_" or a separator.
        {"01 Artist - Title", "Artist", "Title"},
        {"007 Artist - Title", "Artist", "Title"},
        {"1. Artist - Title", "Artist", "Title"},
        {"1) Artist - Title", "Artist", "Title"},
        {"01 - Artist - Title", "Artist", "Title"},
        {"03_Artist_-_Title", "Artist", "Title"},
        {"3_Artist_-_Title", "Artist", "Title"},
        {"12 - Sunrise", "", "Sunrise"},
        {"12 \u2013 Sunrise", "", "Sunrise"},
        {"07.Intro", "", "Intro"},
        {"01 \u2013 Artist \u2013 Title", "Artist", "Title"},
        // Digits that are part of the artist's name.
        {"2 Unlimited - No Limit", "2 Unlimited", "No Limit"},
        {"50 Cent - In Da Club", "50 Cent", "In Da Club"},
        {"808 State - Pacific", "808 State", "Pacific"},
        {"2Step - Song", "2Step", "Song"},
        {"2.0 Crew - Song", "2.0 Crew", "Song"},
        {"7 Intro", "", "7 Intro"},
        // Separators, underscores and blanks.
        {"Artist \u2013 Title", "Artist", "Title"},
        {"Artist \u2014 Title", "Artist", "Title"},
        {"Title only", "", "Title only"},
        {"A \u2013 B - C", "A \u2013 B", "C"},
        {"A - B - C", "A", "B - C"},
        {"  x  -  y  ", "x", "y"},
    };
    for (const Case& c : cases) {
        const auto [artist, title] = _parse_filename(QString::fromUtf8(c.stem));
        EXPECT_EQ(artist, QString::fromUtf8(c.artist)) << c.stem;
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.stem;
    }
}
