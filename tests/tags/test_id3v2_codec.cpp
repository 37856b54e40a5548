// The builder's byte layout and whole-record round trips.

#include "support/tags_fixtures.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// The literals are joined before they are parsed, so a break in the middle of a byte does no harm:
// 17 digits and "00D" make the ten bytes of a header.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// One value for each key, chosen to strain the round trip: blanks at the ends, letters outside
// Latin-1, an emoji that takes two UTF-16 units, and a line break.
TagRecord all_sixteen()
{
    return {{"title", "  Sunrise  "},
            {"artist", "Ünïcødé — Тест"},
            {"album", "Nächte"},
            {"albumartist", "Various"},
            {"date", "2021"},
            {"tracknumber", "3/12"},
            {"genre", "Deep House"},
            {"bpm", "124"},
            {"key", "Am"},
            {"energy", "4"},
            {"publisher", "Label 🎵"},
            {"composer", "Someone"},
            {"rating", "5"},
            {"comment", "Kommentar\nzwei"},
            {"rg_gain", "-6.20 dB"},
            {"rg_peak", "0.988"}};
}

// The builder trims values before writing them, so a record read back equals the trimmed one and
// not the one put in.
TagRecord trimmed(const TagRecord& r)
{
    TagRecord out;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        out.insert(it.key(), it.value().trimmed());
    return out;
}

} // namespace

TEST(Id3Builder, ExactBytes)
{
    struct Case {
        TagRecord record;
        QByteArray bytes;
    };
    // Sizes can be checked by hand. "Hi" has a body of 3 bytes, the encoding and two letters; with
    // the 10-byte frame header that makes 13, the 0D in the tag header. Values that are empty or
    // blank give no frame, which leaves a bare header of size 0.
    const Case cases[] = {
        // Latin-1 fits: encoding 0, no terminator.
        {{{"title", "Hi"}},
         hex("49443303000000000"
             "00D"
             "5449543200000003000000"
             "4869")},
        {{}, hex("49443303000000000000")},
        {{{"title", "   "}, {"artist", ""}}, hex("49443303000000000000")},
        {{{"comment", "x"}},
         hex("4944330300000000001"
             "0"
             "434F4D4D00000006000000656E670078")},
        {{{"rating", "3"}},
         hex("4944330300000000001"
             "8"
             "504F504D0000000E00006E6F40656D61696C009900000000")},
        // Outside Latin-1: UTF-16 with the little-endian mark.
        {{{"title", "Ж"}},
         hex("4944330300000000000F"
             "54495432000000050000"
             "01FFFE1604")},
        // The year goes to TYER.
        {{{"date", " 1999 "}},
         hex("4944330300000000000F"
             "54594552000000050000"
             "0031393939")},
        // Comment in UTF-16: empty description with its mark and a 2-byte terminator.
        {{{"comment", "€"}},
         hex("49443303000000000016"
             "434F4D4D0000000C0000"
             "01656E67FFFE0000FFFEAC20")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_build_id3v2(c.record).toHex(), c.bytes.toHex()) << c.record.value("title").toStdString();
}

TEST(Id3Builder, UserTextsAndUtf16Descriptions)
{
    const QByteArray tag = _build_id3v2({{"energy", "3"}, {"rg_gain", "Ω"}, {"rg_peak", "1.0"}});
    const QByteArray frames = tag.mid(10);
    // The length is given because the constructor would otherwise stop at the first zero byte: one
    // encoding byte, "Energy" and its zero, then one digit make 9.
    const QByteArray energy = hex("54585858000000090000") + QByteArray("\x00"
                                                                       "Energy\x00"
                                                                       "3",
                                                                       9);
    EXPECT_TRUE(frames.startsWith(energy));
    // Both description and value in UTF-16 when the value needs it.
    const QByteArray gain_body = QByteArray("\x01\xFF\xFE", 3) +
                                 QByteArray("r\0e\0p\0l\0a\0y\0g\0a\0i\0n\0_\0t\0r\0a\0c\0k\0_\0g\0a\0i\0n\0", 42) +
                                 QByteArray("\0\0\xFF\xFE\xA9\x03", 6);
    // 0x33 is 51: three bytes of encoding and mark, 42 for the 21 letters of the description, and
    // six for the terminator, the second mark and the Ω.
    EXPECT_TRUE(frames.contains(QByteArray("TXXX") + hex("00000033") + QByteArray(2, '\0') + gain_body));
    EXPECT_EQ(_read_id3v2(tag), (TagRecord{{"energy", "3"}, {"rg_gain", "Ω"}, {"rg_peak", "1.0"}}));
}

TEST(Id3Builder, RatingOnlyForOneToFive)
{
    for (const char* bad : {"0", "6", "3.5", "three", "33", "-1", ""}) {
        EXPECT_FALSE(_build_id3v2({{"rating", bad}}).contains("POPM")) << bad;
    }
    for (int stars = 1; stars <= 5; ++stars) {
        const QByteArray tag = _build_id3v2({{"rating", QString::number(stars)}});
        // Skips the tag header, the frame header and nine bytes of zero-ended text before the
        // rating byte. Stars are steps of 51, so 3 gives 153 and 5 gives 255; without quint8 such
        // values could come out negative.
        EXPECT_EQ(quint8(tag.at(10 + 10 + 9)), stars * 51);
        EXPECT_EQ(_read_id3v2(tag).value("rating"), QString::number(stars));
    }
}

TEST(Id3Builder, CoverMimeOfTheImagesOwnFormat)
{
    const QByteArray png = test::png_image();
    const QByteArray apic_png = _encode_apic_frame(png);
    // The 13 bytes are the encoding, nine letters of MIME type with a zero, picture type 3 (front
    // cover) and the zero of an empty description.
    EXPECT_EQ(apic_png, QByteArray("\x00image/png\x00\x03\x00", 13) + png);
    struct Case {
        QByteArray image;
        QByteArray mime;
    };
    // Most rows hold little more than a signature, so the type must come from the first bytes and
    // not from decoding the image. The last row is a PNG signature cut short.
    const Case cases[] = {
        {test::jpeg_image(), "image/jpeg"},
        {QByteArray("GIF89a"), "image/gif"},
        {QByteArray("BM\x3a\x00\x00\x00", 6), "image/bmp"},
        {QByteArray("RIFF\x1a\x00\x00\x00WEBPVP8L", 16), "image/webp"},
        // Data of no known format keeps the label readers show.
        {QByteArray("\x89PN", 3), "image/jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_encode_apic_frame(c.image), '\0' + c.mime + QByteArray("\x00\x03\x00", 3) + c.image) << c.mime.data();
    EXPECT_EQ(_decode_apic_frame(apic_png), png);
    EXPECT_FALSE(_build_id3v2({}, QByteArray()).contains("APIC"));
}

TEST(Id3Builder, WholeRecordRoundTrip)
{
    const TagRecord record = all_sixteen();
    const QByteArray cover = test::png_image();
    const QByteArray tag = _build_id3v2(record, cover);
    EXPECT_EQ(_read_id3v2(tag), trimmed(record));
    EXPECT_EQ(_extract_cover_from_id3v2(tag), cover);
    // Header: version 2.3, no flags, syncsafe size of the frames.
    EXPECT_EQ(tag.left(6), QByteArray("ID3\x03\x00\x00", 6));
    // The size in the header leaves out the header's own ten bytes.
    EXPECT_EQ(_syncsafe_dec(tag.mid(6, 4)), quint32(tag.size() - 10));
    // Standard frames in table order, then user texts, rating, picture.
    QList<qsizetype> at;
    for (const char* id : {"TIT2", "TPE1", "TALB", "TPE2", "TYER", "TRCK", "TCON", "TBPM", "TKEY", "TPUB", "TCOM",
                           "COMM", "TXXX", "POPM", "APIC"})
        at << tag.indexOf(id);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << at.size();
    // Needed beside the order check: a missing first id gives -1, which still counts as sorted.
    EXPECT_FALSE(at.contains(-1));
    EXPECT_FALSE(tag.contains("TDRC"));
}

TEST(Id3Builder, KeysOutsideTheSixteenAreIgnored)
{
    EXPECT_EQ(_build_id3v2({{"_display", "x"}, {"lyrics", "y"}}), _build_id3v2({}));
}

TEST(Id3Builder, RefusesTagsThatReachTwoTo28Bytes)
{
    // 2^28 bytes is one more than four syncsafe bytes can express (268435455), so the picture
    // alone is too large.
    const QByteArray huge(qsizetype(1) << 28, 'x');
    // Caught by hand and not with EXPECT_THROW, because the message must also name the largest
    // size allowed.
    try {
        _build_id3v2({{"title", "t"}}, huge);
        FAIL() << "no refusal";
    } catch (const TagTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("268435455"), std::string::npos) << e.what();
    }
}

TEST(Id3Syncsafe, EncodeDecode)
{
    EXPECT_EQ(_syncsafe_enc(0x0FFFFFFF), QByteArray("\x7F\x7F\x7F\x7F", 4));
    // Only the low 28 bits are kept: bit 28 falls away, and 129 is 1 * 128 + 1.
    EXPECT_EQ(_syncsafe_enc(0x10000000 | 129), QByteArray("\x00\x00\x01\x01", 4));
    EXPECT_EQ(_syncsafe_dec(QByteArray("\x00\x00\x02\x01", 4)), 257u);
    // The top bit of each byte is ignored when decoding, so FF 80 80 81 reads as 7F 00 00 01.
    EXPECT_EQ(_syncsafe_dec(QByteArray("\xFF\x80\x80\x81", 4)), (0x7Fu << 21) | 1u);
    // Values on both sides of the seven-bit steps, where a carry into the next byte would go
    // wrong, and the largest one.
    for (quint32 n : {0u, 1u, 127u, 128u, 16383u, 16384u, 268435455u})
        EXPECT_EQ(_syncsafe_dec(_syncsafe_enc(n)), n);
}

TEST(Id3Strip, RemovesOneLeadingTag)
{
    const QByteArray audio = test::mp3_audio(1);
    const QByteArray v3 = _build_id3v2({{"title", "x"}});
    EXPECT_EQ(_strip_id3v2(v3 + audio), audio);
    // Only one tag goes; a second one stays part of the data.
    EXPECT_EQ(_strip_id3v2(v3 + v3 + audio), v3 + audio);
    // A version-4 footer goes with its tag.
    const QByteArray v4 = test::id3_tag(4, test::id3_frame("TIT2", "\x03T", 4), 0x10);
    EXPECT_EQ(_strip_id3v2(v4 + audio), audio);
    // The footer flag means nothing in version 3.
    QByteArray v3_flagged = v3;
    // If the flag were obeyed here, ten bytes of audio would be cut off with the tag.
    v3_flagged[5] = 0x10;
    EXPECT_EQ(_strip_id3v2(v3_flagged + audio), audio);
    // Not a tag: unchanged; a size past the end: empty.
    EXPECT_EQ(_strip_id3v2(audio), audio);
    EXPECT_EQ(_strip_id3v2("ID3"), QByteArray("ID3"));
    // 7F 7F is 127 * 128 + 127 = 16383, more than the data that follows.
    EXPECT_EQ(_strip_id3v2(QByteArray("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) + audio), QByteArray());
}
