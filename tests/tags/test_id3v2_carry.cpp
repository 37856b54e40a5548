// Which frames of an old tag a rewrite keeps, and how version-4 frames are
// put into version-3 form.

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>

using namespace selvane;
using test::bytes;
using test::id3_frame;
using test::id3_tag;

namespace {

// A version-4 frame with the given flag bytes.
QByteArray v4_frame(const char* id, const QByteArray& body, char status = 0, char format = 0)
{
    // Version 4 writes a frame's size syncsafe, seven bits to a byte, so a body of 200 bytes is
    // stored as 00 00 01 48.
    return QByteArray(id, 4) + _syncsafe_enc(quint32(body.size())) + status + format + body;
}

// Starts from a plain version-3 frame and overwrites bytes 8 and 9, the two flag bytes that follow
// the four of the id and the four of the size.
QByteArray v3_frame(const char* id, const QByteArray& body, char status = 0, char format = 0)
{
    QByteArray frame = id3_frame(id, body, 3);
    frame[8] = status;
    frame[9] = format;
    return frame;
}

// Gives the byte order mark and then each code unit low byte first: "Ж" (U+0416) becomes FF FE 16
// 04, and empty text is the mark alone. No terminator is added; callers append Z2 where the frame
// needs one.
QByteArray utf16(const QString& text)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

// Two zero bytes: the terminator of a UTF-16 string, and in the hand-built version-3 frames below
// also a pair of empty flag bytes.
const QByteArray Z2(2, '\0');

QString hex(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex(' '));
}

} // namespace

TEST(Id3Carry, KeepsWhatTheRecordDoesNotOwnInOrder)
{
    const QByteArray geob = id3_frame("GEOB", bytes("\x00"
                                                    "application/octet-stream\x00\x00Serato Markers2\x00\x01\x01\xFF\x00"));
    // The literal is split because a hex escape takes in every hex digit after it: "\x00abc" in
    // one piece would be a single escape and not a zero byte with three letters.
    const QByteArray mb_id = id3_frame("TXXX", bytes("\x00MusicBrainz Album Id\x00"
                                                     "abc"));
    const QByteArray priv = id3_frame("PRIV", bytes("TRAKTOR4\x00\x10\x00"));
    const QByteArray back = id3_frame("APIC", test::apic_body(test::png_image(), 4));
    // Also a front cover (type 3), but it comes after the JPEG one in the tag. Only the first
    // front cover belongs to the record, so this one has to be carried.
    const QByteArray other_front = id3_frame("APIC", test::apic_body(test::png_image(), 3, "second"));
    // The flag bytes are not zero, which shows that a frame already in version-3 form is copied
    // together with its flags.
    const QByteArray lyrics = v3_frame("USLT", bytes("\x00"
                                                     "eng\x00la la"),
                                       char(0x40), char(0x20));
    // A comment with a description is data of some program, and a rating
    // is another player's: neither is the record's.
    const QByteArray described_comment = id3_frame("COMM", bytes("\x00"
                                                                 "engx\x00y"));
    const QByteArray other_rating = id3_frame("POPM", bytes("a\x00\x99"));
    // The record's own frames stand between the others, some of them twice (TIT2) or in two forms
    // (TYER and TDRC), and the ReplayGain description is in mixed case. None of them may be
    // carried, or the new tag would hold an old value beside the new one.
    const QByteArray frames = id3_frame("TIT2", bytes("\x00T")) + geob + id3_frame("TXXX", bytes("\x00"
                                                                                                 "Energy\x00"
                                                                                                 "5")) +
                              mb_id + id3_frame("TXXX", bytes("\x00rEpLaYgAiN_TrAcK_GaIn\x00-3 dB")) +
                              described_comment + back + priv + other_rating +
                              id3_frame("APIC", test::apic_body(test::jpeg_image(), 3)) + other_front + lyrics +
                              id3_frame("TYER", bytes("\x00"
                                                      "1999")) +
                              id3_frame("TDRC", bytes("\x00"
                                                      "2001")) +
                              id3_frame("COMM", bytes("\x00"
                                                      "deu\x00zwei")) +
                              id3_frame("TIT2", bytes("\x00U"));
    // Padding and an extended header do not matter.
    const QByteArray extended = bytes("\x00\x00\x00\x06\x00\x00\x00\x00\x00\x20");
    // Flag 0x40 announces the extended header. Its size field says 6 and leaves out its own four
    // bytes; the last four bytes give the padding, 0x20, which matches the 32 zero bytes after the
    // frames.
    const QByteArray tag = id3_tag(3, frames + QByteArray(32, '\0'), 0x40, extended);

    const CarriedFrames carried = _carry_frames(tag);
    EXPECT_EQ(carried.frames, geob + mb_id + described_comment + back + priv + other_rating + other_front + lyrics);
    EXPECT_TRUE(carried.dropped.isEmpty());

    // The new tag: the record's frames, then the carried ones.
    const QByteArray rebuilt = _build_id3v2(_read_id3v2(tag), _extract_cover_from_id3v2(tag), carried);
    EXPECT_TRUE(rebuilt.endsWith(carried.frames));
    EXPECT_EQ(_read_id3v2(rebuilt), _read_id3v2(tag));
    EXPECT_EQ(_extract_cover_from_id3v2(rebuilt), test::jpeg_image());
    // Carrying from the rebuilt tag gives the same bytes again, so repeated saves neither lose nor
    // double a frame.
    EXPECT_EQ(_carry_frames(rebuilt).frames, carried.frames);
}

// Version 3 knows only Latin-1 and UTF-16 with a mark, so text in UTF-8 (3) or big-endian UTF-16
// (2) is written anew as encoding 1, while the binary parts of the same frame, such as object data
// or lyric time stamps, keep their bytes. A frame whose text can't be reached or read is dropped
// and reported, since a copy would show wrong text.
TEST(Id3Carry, Version4FramesTakeVersion3Form)
{
    const QByteArray plain_priv = bytes("TRAKTOR4\x00\x01\xFF\x00\x02");
    // qCompress puts a four-byte length before the zlib stream. It is cut off because a frame
    // keeps that length in its own field, syncsafe in version 4 and plain in version 3.
    const QByteArray packed_priv = qCompress(plain_priv).mid(4);
    struct Case {
        const char* name;
        QByteArray frame;    // version 4
        QByteArray expected; // version 3; empty when dropped
        // Empty for a row whose frame is carried; otherwise the frame id with the reason, exactly
        // as the result lists it.
        QString dropped = {};
    };
    // The flag bits have other places in the two versions. Status bits move up by one, 0x70 to
    // 0xE0. In the format byte, grouping goes from 0x40 to 0x20, compression from 0x08 to 0x80 and
    // encryption from 0x04 to 0x40. Unsynchronisation (0x02) and the data length (0x01) have no
    // version-3 bit, so their effect on the body is undone. 0x09 is compression with a data
    // length.
    const Case cases[] = {
        {"text frame, UTF-8", v4_frame("TSSE", bytes("\x03LAME \xC3\xBC")),
         v3_frame("TSSE", "\x01" + utf16(QStringLiteral("LAME ü")))},
        {"several strings keep their places", v4_frame("TMOO", bytes("\x03"
                                                                     "a\x00\xD0\x96\x00")),
         v3_frame("TMOO", "\x01" + utf16("a") + Z2 + utf16(QStringLiteral("Ж")) + Z2)},
        {"user text, UTF-16 big-endian", v4_frame("TXXX", bytes("\x02\x00K\x00\x00\x00v")),
         v3_frame("TXXX", "\x01" + utf16("K") + Z2 + utf16("v"))},
        {"lyrics", v4_frame("USLT", bytes("\x03"
                                          "deu\xC3\x84\x00Zeile\nzwei")),
         v3_frame("USLT", "\x01"
                          "deu" +
                              utf16(QStringLiteral("Ä")) + Z2 + utf16(QStringLiteral("Zeile\nzwei")))},
        {"object: MIME type and data stay", v4_frame("GEOB", bytes("\x03m/x\x00\xC3\xA9.bin\x00Serato Markers2\x00\xFF\x00\x01")),
         v3_frame("GEOB", bytes("\x01m/x\x00") + utf16(QStringLiteral("é.bin")) + Z2 + utf16("Serato Markers2") + Z2 +
                              bytes("\xFF\x00\x01"))},
        {"picture beside the cover",
         v4_frame("APIC", test::apic_body(test::png_image(), 3)) +
             v4_frame("APIC", bytes("\x03image/png\x00\x04\xC3\xA9\x00PNGDATA")),
         v3_frame("APIC", bytes("\x01image/png\x00\x04") + utf16(QStringLiteral("é")) + Z2 + "PNGDATA")},
        {"synchronised lyrics", v4_frame("SYLT", bytes("\x03"
                                                      "eng\x02\x01\x00"
                                                      "a\x00\x00\x00\x00\x10")),
         v3_frame("SYLT", bytes("\x01"
                                "eng\x02\x01") +
                              utf16("") + Z2 + utf16("a") + Z2 + bytes("\x00\x00\x00\x10"))},
        {"Latin-1 text stays", v4_frame("TSSE", bytes("\x00x")), v3_frame("TSSE", bytes("\x00x"))},
        {"no text: bytes stay", v4_frame("UFID", bytes("o\x00id")), v3_frame("UFID", bytes("o\x00id"))},
        {"unknown frame: bytes stay", v4_frame("XYZW", bytes("\x03\xFF")), v3_frame("XYZW", bytes("\x03\xFF"))},
        {"status flags move up", v4_frame("PRIV", "o", char(0x70)), v3_frame("PRIV", "o", char(0xE0))},
        {"unsynchronised frame is resynchronised", v4_frame("PRIV", bytes("o\x00\xFF\x00\xE0"), 0, 0x02),
         v3_frame("PRIV", bytes("o\x00\xFF\xE0"))},
        {"data length indicator goes", v4_frame("PRIV", _syncsafe_enc(3) + bytes("o\x00x"), 0, 0x01),
         v3_frame("PRIV", bytes("o\x00x"))},
        {"group byte stays", v4_frame("PRIV", bytes("\x07o\x00x"), 0, 0x40),
         v3_frame("PRIV", bytes("\x07o\x00x"), 0, char(0x20))},
        {"compressed bytes without text go packed",
         v4_frame("PRIV", _syncsafe_enc(quint32(plain_priv.size())) + packed_priv, 0, 0x09),
         v3_frame("PRIV", QByteArray("\x00\x00\x00", 3) + char(plain_priv.size()) + packed_priv, 0, char(0x80))},
        {"compressed text", v4_frame("TXXX", _syncsafe_enc(5) + qCompress("\x03k\x00v").mid(4), 0, 0x09), {},
         QStringLiteral("TXXX (komprimiert)")},
        {"compressed without its length", v4_frame("PRIV", packed_priv, 0, 0x08), {},
         QStringLiteral("PRIV (komprimiert)")},
        {"encrypted text", v4_frame("USLT", bytes("\x80\x01\x02\x03\x04"), 0, 0x04), {},
         QStringLiteral("USLT (verschlüsselt)")},
        {"encrypted bytes go as they are", v4_frame("PRIV", bytes("\x80\x01\x02"), 0, 0x04),
         v3_frame("PRIV", bytes("\x80\x01\x02"), 0, char(0x40))},
        {"UTF-8 without its terminator", v4_frame("TXXX", bytes("\x03no terminator")), {},
         QStringLiteral("TXXX (unlesbar)")},
        {"unknown encoding", v4_frame("TSSE", bytes("\x05x")), {}, QStringLiteral("TSSE (unlesbar)")},
    };
    for (const Case& c : cases) {
        const CarriedFrames carried = _carry_frames(id3_tag(4, c.frame));
        // Compared as hex text so that a failure prints the differing bytes in readable form.
        EXPECT_EQ(hex(carried.frames), hex(c.expected)) << c.name;
        // Checked for every row: a carried frame must not be reported, and a dropped one is
        // reported exactly once.
        EXPECT_EQ(carried.dropped, c.dropped.isEmpty() ? QStringList() : QStringList{c.dropped}) << c.name;
    }
}

TEST(Id3Carry, UnsynchronisedTagsAreReadAsTheirWriterMeantThem)
{
    // 0xFF 0xE0 in the picture, stored as 0xFF 0x00 0xE0.
    const QByteArray image = bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF");
    // Here a zero follows each 0xFF, even the one before 0xD8, where no false sync threatens. The
    // reader has to take out both, turning 12 stored bytes into the 10 of the image.
    const QByteArray stored_image = bytes("\xFF\x00\xD8\xFF\x00\xE0\x00\x10JFIF");
    // Only the first zero after 0xFF is stuffing; the second is data and must stay. Five stored
    // bytes become four.
    const QByteArray stored_priv = bytes("o\x00\xFF\x00\x00");
    // Version 3 counts sizes after resynchronisation; version 4 as stored.
    const QByteArray v3_apic_body = test::apic_body(image, 3);
    // Put together by hand because the size must count the body before stuffing: PRIV says 4
    // though 5 bytes follow. A reader that took sizes as stored would lose its place at the second
    // frame.
    QByteArray v3 = QByteArray("APIC") + QByteArray(3, '\0') + char(v3_apic_body.size()) + Z2 +
                    bytes("\x00image/jpeg\x00\x03\x00") + stored_image + QByteArray("PRIV") +
                    QByteArray(3, '\0') + char(4) + Z2 + stored_priv;
    const QByteArray v4_apic = bytes("\x00image/jpeg\x00\x03\x00") + stored_image;
    // The frames' own flags stay zero, so only the 0x80 in the tag header says that the bytes are
    // unsynchronised.
    const QByteArray v4 = v4_frame("APIC", v4_apic) + v4_frame("PRIV", stored_priv);
    for (const QByteArray& tag : {id3_tag(3, v3, 0x80), id3_tag(4, v4, 0x80)}) {
        EXPECT_EQ(_extract_cover_from_id3v2(tag), image);
        EXPECT_EQ(_carry_frames(tag).frames, id3_frame("PRIV", bytes("o\x00\xFF\x00")));
    }
}

TEST(Id3Carry, NothingToCarry)
{
    EXPECT_TRUE(_carry_frames({}).frames.isEmpty());
    EXPECT_TRUE(_carry_frames(test::mp3_audio()).frames.isEmpty());
    // A tag with a rating and a cover from the builder itself leaves nothing over: its POPM and
    // APIC are the record's, unlike another player's rating, which is carried.
    EXPECT_TRUE(_carry_frames(_build_id3v2({{"title", "x"}, {"rating", "2"}}, test::png_image())).frames.isEmpty());
    // A version-2 title is the record's.
    const CarriedFrames v2 = _carry_frames(id3_tag(2, bytes("TT2\x00\x00\x02\x00x")));
    // Version 2 has three-letter ids and three-byte sizes, here TT2 with a size of 2.
    EXPECT_TRUE(v2.frames.isEmpty());
    EXPECT_TRUE(v2.dropped.isEmpty());
    EXPECT_TRUE(v2.unreadable.isEmpty());
}
