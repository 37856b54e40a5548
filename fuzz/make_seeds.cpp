// Writes the fuzzer's seed corpus into the folder given as the argument.

#include "support/tags_fixtures.h"
#include "tags/id3v2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace selvane;
using namespace selvane::test;

namespace {

// A failed open or a short write is only reported: the run goes on with the next seed, and main
// still returns 0. WriteOnly truncates, so a second run replaces the seeds of the first.
void save(const QDir& dir, const QString& name, const QByteArray& data)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}

// 0x00 after every 0xFF that a 0x00 or a byte from 0xE0 follows, or that ends
// the data.
QByteArray unsynchronise(const QByteArray& data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        out += data.at(i);
        // The end of the data counts as a following 0x00, so a last 0xFF gets its zero too. The
        // casts matter where char is signed: 0xFF would compare as -1. FF E0 becomes FF 00 E0, FF
        // 00 becomes FF 00 00, and FF 41 stays as it is.
        const auto next = i + 1 < data.size() ? static_cast<unsigned char>(data.at(i + 1)) : 0;
        if (static_cast<unsigned char>(data.at(i)) == 0xFF && (next == 0 || next >= 0xE0))
            out += '\0';
    }
    return out;
}

// Builds a version 4 frame and then sets the two flag bytes that end its ten-byte header. The body
// is taken as given, so the caller must already have compressed it, unsynchronised it or put a
// length in front, as the format flags announce.
QByteArray flagged(const char* id, const QByteArray& body, char status, char format)
{
    QByteArray frame = id3_frame(id, body, 4);
    frame[8] = status;
    frame[9] = format;
    return frame;
}

// Lets TagLib write the tag into a temporary file that holds only audio, then reads the file back.
// The folder goes away on return, so the bytes are handed back and not a path.
QByteArray taglib_tagged(const TagRecord& record, const QByteArray& cover, TagLibTag style)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("t.mp3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(mp3_audio(2));
    // Closed so that the audio is on disk before TagLib opens the same path; the file is opened
    // again below to read what was written.
    f.close();
    taglib_write_mp3(path, record, cover, style);
    f.open(QIODevice::ReadOnly);
    // The tag and the first bytes of audio; the rest adds nothing to fuzz.
    const QByteArray all = f.readAll();
    // Takes off the 834 bytes of audio and gives 16 back: a tag of 1000 bytes makes a seed of
    // 1016.
    return all.left(int(all.size() - 2 * 417 + 16));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    // The Cyrillic in the artist does not fit Latin-1, so this record needs a Unicode encoding to
    // survive; the next one stays within Latin-1.
    TagRecord full{{"title", "Sunrise"},    {"artist", "Ünïcødé — Тест"},
                   {"album", "Album"},      {"albumartist", "Various"},
                   {"date", "2021"},        {"tracknumber", "3/12"},
                   {"genre", "House"},      {"bpm", "124"},
                   {"key", "Am"},           {"energy", "4"},
                   {"publisher", "Label"},  {"composer", "Someone"},
                   {"rating", "3"},         {"comment", "Kommentar"},
                   {"rg_gain", "-6.20 dB"}, {"rg_peak", "0.988"}};
    TagRecord latin{{"title", "Café"}, {"comment", "x"}, {"energy", "2"}, {"rating", "5"}};

    save(dir, QStringLiteral("own_v23_utf16_png.id3"), _build_id3v2(full, png_image()));
    save(dir, QStringLiteral("own_v23_latin1_jpeg.id3"), _build_id3v2(latin, jpeg_image()));
    save(dir, QStringLiteral("taglib_v23_utf16_apic.mp3"), taglib_tagged(full, jpeg_image(), TagLibTag::V23Utf16));
    save(dir, QStringLiteral("taglib_v24_utf8_apic.mp3"), taglib_tagged(full, png_image(), TagLibTag::V24Utf8));

    // Version 4 with an extended header (its size counts itself) and a footer.
    const QByteArray v4_frames = id3_frame("TIT2", QByteArray("\x03Title\x00", 7), 4) +
                                 id3_frame("TXXX",
                                           QByteArray("\x03"
                                                      "ENERGY\x00"
                                                      "5",
                                                      9),
                                           4) +
                                 id3_frame("POPM", QByteArray("a@b\x00\x80", 5), 4) +
                                 id3_frame("APIC", QByteArray("\x00image/png\x00\x03\x00", 13) + png_image(), 4);
    // 0x50 is 0x40 for the extended header plus 0x10 for the footer. The two bytes behind the tag
    // look like the start of an MP3 frame, so a wrong tag end shows in what is left after
    // stripping.
    save(dir, QStringLiteral("v24_ext_footer.id3"),
         id3_tag(4, v4_frames, 0x50, QByteArray("\x00\x00\x00\x06\x01\x00", 6)) + QByteArray("\xFF\xFB", 2));
    // Version 3 with an extended header, UTF-16 frames with and without mark.
    const QByteArray v3_frames = id3_frame("TIT2", QByteArray("\x01\xFF\xFE"
                                                              "A\x00"
                                                              "B\x00\x00\x00",
                                                              9)) +
                                 id3_frame("TPE1", QByteArray("\x02\x00"
                                                              "C\x00"
                                                              "D",
                                                              5)) +
                                 id3_frame("COMM", QByteArray("\x01"
                                                              "eng\xFF\xFE\x00\x00\xFF\xFE"
                                                              "c\x00",
                                                              12)) +
                                 id3_frame("TYER", QByteArray("\x00"
                                                              "1999",
                                                              5)) +
                                 QByteArray(16, '\0');
    // Here the size of the extended header leaves out its own four bytes: it says 6 and the header
    // takes 10, where the version 4 seed above says 6 and takes 6.
    save(dir, QStringLiteral("v23_ext_utf16_padding.id3"),
         id3_tag(3, v3_frames, 0x40, QByteArray("\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00", 10)));

    // Frames a rewrite carries over: version 4 with every format flag and the
    // layouts that are re-encoded; version 3 unsynchronised as a whole.
    const QByteArray plain_priv = bytes("TRAKTOR4\x00\xFF\x00\xE0");
    // The back cover comes before the front cover, the order a save may change. qCompress puts a
    // four-byte length of its own first, which mid(4) drops because the frame carries a syncsafe
    // one instead; 0x09 announces both that length and the compression. The USLT body starts with
    // a group byte for flag 0x40, and the first TXXX states the length 4 of the text body behind
    // it.
    const QByteArray v4_carry =
        id3_frame("APIC", apic_body(png_image(), 4, "back"), 4) + id3_frame("APIC", apic_body(jpeg_image(), 3), 4) +
        flagged("GEOB", bytes("\x03m/x\x00" "f\xC3\xA9\x00Serato Markers2\x00\x01\xFF\x00"), 0x40, 0x02) +
        flagged("PRIV", _syncsafe_enc(quint32(plain_priv.size())) + qCompress(plain_priv).mid(4), 0, 0x09) +
        flagged("USLT", bytes("\x07\x03" "eng\x00\xD0\x96"), 0, 0x40) +
        flagged("SYLT", bytes("\x03" "eng\x02\x01\x00" "a\x00\x00\x00\x00\x10"), 0, 0) +
        flagged("TXXX", _syncsafe_enc(4) + bytes("\x03x\x00y"), 0, 0x01) +
        flagged("TXXX", bytes("\x01\x03\x00"), 0, 0x04) +
        flagged("OWNE", bytes("\x03$1\x00" "20200101\xC3\xA9"), 0, 0) +
        flagged("COMR", bytes("\x03$1\x00" "20200101u\x00\x01s\x00" "d\x00image/png\x00\x89PNG"), 0, 0);
    save(dir, QStringLiteral("v24_carry_flags.id3"), id3_tag(4, v4_carry));
    // Sizes count the frames before unsynchronisation.
    const QByteArray v3_plain = id3_frame("PRIV", bytes("o\x00\xFF\xE0")) + id3_frame("TIT2", bytes("\x00x\xFF"));
    // The frames are built first and stuffed afterwards, so their size fields keep the smaller
    // count. The PRIV body is four bytes and says so, but takes five in the tag, as FF E0 becomes
    // FF 00 E0. The TIT2 body ends the data with 0xFF and gains a zero as well.
    save(dir, QStringLiteral("v23_unsync.id3"), id3_tag(3, unsynchronise(v3_plain), 0x80));

    // Tags as taggers and stores write them: a version-2.2 tag with a
    // picture, unsynchronised; empty frames first; several values, comments
    // and other players' ratings in version 4; an ID3v1 tag behind the audio.
    const auto v22 = [](const char* id, const QByteArray& body) {
        // Version 2.2 frames have a three-letter id, a three-byte big-endian size and no flags: a
        // body of 300 bytes gets the size 00 01 2C. A body of 16 MiB or more would not fit.
        const auto n = quint32(body.size());
        return QByteArray(id, 3) + char(n >> 16) + char(n >> 8) + char(n) + body;
    };
    // A hex escape swallows each hex digit behind it, which is why the zero and the year or the
    // day are separate literals. 2412 is day and month, 24 December. PIC names its image format in
    // three letters, not by MIME type.
    const QByteArray v22_frames = v22("TT2", bytes("\x00Title\x00")) + v22("TCO", bytes("\x00(13)Pop")) +
                                  v22("TYE", bytes("\x00" "1998")) + v22("TDA", bytes("\x00" "2412")) +
                                  v22("COM", bytes("\x01\xFF\xFE\x00\x00\xFF\xFEn\x00")) +
                                  v22("POP", bytes("x@y\x00\xC4\x00\x00\x00\x2A")) +
                                  v22("PIC", bytes("\x00PNG\x03\x00") + png_image()) + v22("CRM", bytes("o\x00\xFF"));
    // The eight zeros are padding, standing where the id of a next frame would be.
    save(dir, QStringLiteral("v22_itunes.id3"), id3_tag(2, v22_frames + QByteArray(8, '\0')));
    save(dir, QStringLiteral("v22_unsync.id3"), id3_tag(2, unsynchronise(v22_frames), 0x80));
    // TYER, TDAT and TIME together give 1 May 2019, 22:30, as TDAT holds the day before the month.
    // The text at the end is neither zero padding nor a frame, so a reader has to stop there
    // without losing the frames before it.
    save(dir, QStringLiteral("v23_empty_first.id3"),
         id3_tag(3, id3_frame("TENC", {}) + id3_frame("WXXX", {}) + id3_frame("TIT2", bytes("\x00T")) +
                        id3_frame("TYER", bytes("\x00" "2019")) + id3_frame("TDAT", bytes("\x00" "0105")) +
                        id3_frame("TIME", bytes("\x00" "2230")) + bytes("MP3ext V3.3.19(ansi)")));
    // TPE1 holds two values, each closed by a zero. Of the three comments, the first two have a
    // description and only the last has none. The first POPM has rating 0xC4 and a play count of
    // 42, the second rating 0 and no count.
    save(dir, QStringLiteral("v24_store_values.id3"),
         id3_tag(4, id3_frame("TPE1", bytes("\x03" "A\x00\xD0\x91\x00"), 4) +
                        id3_frame("TCON", bytes("\x01\xFF\xFE" "1\x003\x00\x00\x00\xFE\xFF\x00(\x00" "4\x00)"), 4) +
                        id3_frame("TDRC", bytes("\x03" "2019-05-01T22:30:15"), 4) +
                        id3_frame("COMM", bytes("\x00" "engiTunNORM\x00 0000"), 4) +
                        id3_frame("COMM", bytes("\x03" "deu\x00" "a\x00" "b"), 4) +
                        id3_frame("COMM", bytes("\x03" "eng\x00" "c"), 4) +
                        id3_frame("POPM", bytes("Windows Media Player 9 Series\x00\xC4\x00\x00\x00\x2A"), 4) +
                        id3_frame("POPM", bytes("no@email\x00\x00"), 4)));
    // The fields must add up to the 128 bytes of an ID3v1 tag: 3 + 30 + 60 + 4 + 28 + 1 + 1 + 1.
    // The zero in front of the 7 marks it as a track number and not as comment text; 35 is the
    // genre index.
    save(dir, QStringLiteral("v1_behind_audio.mp3"),
         mp3_audio(1) + "TAG" + QByteArray("Title").leftJustified(30, '\0') + QByteArray(60, ' ') + "1997" +
             QByteArray(28, '\0') + '\0' + char(7) + char(35));

    // WAV files: a tag chunk in the middle, two tag chunks, an odd chunk.
    const QList<Chunk> pcm = pcm_chunks(8);
    const QByteArray small_tag = _build_id3v2(latin, std::nullopt);
    // The tag stands before the last chunk, so a rewrite has to move it: check_wav_output accepts
    // a single tag chunk, and only at the end.
    save(dir, QStringLiteral("wav_id3_chunk.wav"), wav_file({pcm[0], {"id3 ", small_tag}, pcm[1]}));
    // The LIST body of three bytes is followed by a pad byte in a WAV file, so the next chunk
    // starts 12 bytes on, not 11. The two tags hold different records and spell the chunk id
    // differently.
    save(dir, QStringLiteral("wav_two_tags_odd.wav"),
         wav_file({pcm[0], {"ID3 ", small_tag}, {"LIST", "odd"}, {"id3 ", _build_id3v2(full, png_image())}, pcm[1]}));
    return 0;
}
