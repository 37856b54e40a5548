// Reading tags: header handling, the frame walk and the frame decoders.

#include "support/tags_fixtures.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>

using namespace selvane;
using test::bytes;
using test::id3_frame;
using test::id3_tag;

// The first byte of a text frame picks the encoding: 0 is Latin-1, 1 is UTF-16 with a byte order
// mark, 2 is UTF-16 big-endian without one, 3 is UTF-8. Terminators at the end of the text are
// dropped, and a body that is empty or holds just the encoding byte gives an empty string.
TEST(Id3Text, DecodesTheFourEncodings)
{
    struct Case {
        QByteArray body;
        QString text;
    };
    // A hex escape in C++ takes in every hex digit after it, so a literal is split wherever a
    // digit or a letter from A to F comes next, as in "\x00" "Caf". In the lone surrogate case 00
    // D8 is the unit D800, which the A after it does not complete. In the odd byte case 41 00 42
    // leaves 42 without a partner. Each bad unit becomes one U+FFFD and the text around it is
    // kept.
    const Case cases[] = {
        {{}, {}},
        {bytes("\x00"), {}},
        {bytes("\x00"
               "Caf\xE9\x00\x00"),
         QStringLiteral("Café")},
        {bytes("\x01\xFF\xFE"
               "A\x00"
               "B\x00\x00\x00"),
         QStringLiteral("AB")},
        {bytes("\x01\xFE\xFF\x00"
               "A\x00"
               "B"),
         QStringLiteral("AB")},
        {bytes("\x01"
               "A\x00"
               "B\x00"),
         QStringLiteral("AB")}, // no mark: little-endian
        {bytes("\x02\x00"
               "A\x00"
               "B\x00\x00"),
         QStringLiteral("AB")},
        {bytes("\x03"
               "\xC3\x9C"
               "ber\x00"),
         QStringLiteral("Über")},
        {bytes("\x07"
               "ok"),
         QStringLiteral("ok")}, // unknown encodings read as UTF-8
        // Undecodable bytes become U+FFFD.
        {bytes("\x03"
               "a\xFF"
               "b"),
         QStringLiteral("a\uFFFDb")},
        {bytes("\x01\xFF\xFE\x00\xD8"
               "A\x00"),
         QStringLiteral("\uFFFDA")}, // lone surrogate
        {bytes("\x01\xFF\xFE"
               "A\x00"
               "B"),
         QStringLiteral("A\uFFFD")}, // odd byte
        // Several values are joined by "/", never by U+0000.
        {bytes("\x00"
               "a\x00"
               "b\x00"),
         QStringLiteral("a/b")},
        {bytes("\x01\xFF\xFE"
               "a\x00\x00\x00"
               "b\x00\x00\x00"),
         QStringLiteral("a/b")},
    };
    // A failing body is printed as hex, since many of them hold zero bytes that would not show as
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(_decode_text_frame(c.body), c.text) << c.body.toHex().toStdString();
}

// A comment body is an encoding byte, three bytes of language, a description with its terminator,
// then the text, which alone is returned. Where no terminator is found, everything after the
// language counts as text.
TEST(Id3Text, DecodesComments)
{
    struct Case {
        QByteArray body;
        QString text;
    };
    // In the little-endian case, counted from the end of the language, the description is FF FE 64
    // 00 and its terminator is the 00 00 at offset 4. The first two zero bytes in a row start at
    // offset 3, with the high byte of d; a cut there would shift the text by one byte. The text
    // brings its own byte order mark, which must not show up in the result.
    const Case cases[] = {
        {bytes("\x00"
               "eng"),
         {}}, // shorter than 5 bytes
        {bytes("\x00"
               "engdesc\x00"
               "text"),
         QStringLiteral("text")},
        {bytes("\x03"
               "eng\x00"
               "\xC3\xBC"),
         QStringLiteral("ü")},
        {bytes("\x00"
               "engno terminator"),
         QStringLiteral("no terminator")},
        {bytes("\x01"
               "eng\xFF\xFE"
               "d\x00\x00\x00\xFF\xFE"
               "x\x00"),
         QStringLiteral("x")},
        // UTF-16 terminators count only at even offsets.
        {bytes("\x02"
               "eng\x00"
               "d\x00\x00\x00"
               "x"),
         QStringLiteral("x")},
        {bytes("\x02"
               "eng"
               "\x00\x00"
               "\x00"
               "x"),
         QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_decode_comm_frame(c.body), c.text) << c.body.toHex().toStdString();
}

// The description of a TXXX frame chooses the record key, whatever its case or encoding:
// replaygain_track_gain becomes rg_gain and replaygain_track_peak becomes rg_peak.
TEST(Id3Reader, UserTextsByDescriptionInAnyCase)
{
    // The frame without a terminator stands last, so if its body were taken for a description with
    // an empty value, it could overwrite the 4 from the first frame.
    const QByteArray frames = id3_frame("TXXX", bytes("\x00"
                                                      "ENERGY\x00"
                                                      "4")) +
                              id3_frame("TXXX", bytes("\x03"
                                                      "RePlayGain_Track_Gain\x00"
                                                      "-3 dB")) +
                              id3_frame("TXXX", bytes("\x01\xFF\xFE"
                                                      "P\x00\x00\x00\xFF\xFE"
                                                      "1\x00\x00\x00")) + // other description
                              id3_frame("TXXX", bytes("\x01\xFF\xFE"
                                                      "r\x00"
                                                      "e\x00"
                                                      "p\x00"
                                                      "l\x00"
                                                      "a\x00"
                                                      "y\x00"
                                                      "g\x00"
                                                      "a\x00"
                                                      "i\x00"
                                                      "n\x00"
                                                      "_\x00"
                                                      "t\x00"
                                                      "r\x00"
                                                      "a\x00"
                                                      "c\x00"
                                                      "k\x00"
                                                      "_\x00"
                                                      "p\x00"
                                                      "e\x00"
                                                      "a\x00"
                                                      "k\x00\x00\x00\xFF\xFE"
                                                      "1\x00\x00\x00")) +
                              id3_frame("TXXX", bytes("\x00"
                                                      "energy")); // no terminator: ignored
    // Comparing the whole record also proves that the unknown description P leaves no key behind.
    EXPECT_EQ(_read_id3v2(id3_tag(3, frames)), (TagRecord{{"energy", "4"}, {"rg_gain", "-3 dB"}, {"rg_peak", "1"}}));
}

TEST(Id3Reader, RatingBytes)
{
    struct Case {
        QByteArray body;
        QString rating;
    };
    // 0x33 and 0x34 lie on either side of one step, 0xCC and 0xCD on either side of another. The
    // four counter bytes after 0xCD must not affect the stars.
    const Case cases[] = {
        {bytes("a@b\x00\x80"), QStringLiteral("3")},
        {bytes("a@b\x00\x34"), QStringLiteral("2")},
        {bytes("\x00\x01"), QStringLiteral("1")},
        {bytes("\x00\x33"), QStringLiteral("1")},
        {bytes("\x00\x99"), QStringLiteral("3")},
        {bytes("\x00\xCC"), QStringLiteral("4")},
        {bytes("\x00\xCD\x00\x00\x00\x07"), QStringLiteral("5")},
        {bytes("\x00\x00"), QString()},
        {bytes("owner\x00"), QString()}, // ends after the owner: rating byte 0
    };
    for (const Case& c : cases) {
        const TagRecord r = _read_id3v2(id3_tag(3, id3_frame("POPM", c.body)));
        // QString treats null and empty as equal, so this comparison cannot tell a missing key
        // from an empty rating.
        EXPECT_EQ(r.value("rating"), c.rating) << c.body.toHex().toStdString();
    }
    // Without the zero byte that ends the owner, the rating byte cannot be located. The key itself
    // must be absent here, which contains() shows and value() would not.
    EXPECT_FALSE(_read_id3v2(id3_tag(3, id3_frame("POPM", "no owner end"))).contains("rating"));
}

// Version 4 stores sizes as syncsafe numbers, seven bits to a byte, and counts the extended
// header's own size field in its size. Version 3 does neither for these parts, so both versions
// are read here.
TEST(Id3Reader, Version4WithExtendedHeaderAndFooter)
{
    // The artist body is 201 bytes with its encoding byte, which is 00 00 01 49 as a syncsafe
    // size. Read as a plain number that would be 329, past the end of the frames. A body under 128
    // bytes looks the same in both forms and would not show the difference.
    const QByteArray frames = id3_frame("TIT2",
                                        bytes("\x03"
                                              "T\xC3\xADtulo"),
                                        4) +
                              id3_frame("TPE1", QByteArray(200, 'a').prepend('\x00'), 4); // size needs syncsafe
    // The size 6 covers all six bytes here: the four of the size field and the two after it. The
    // first frame must be looked for right behind them.
    const QByteArray extended = bytes("\x00\x00\x00\x06\x01\x00");
    // The flags 0x50 combine 0x40, an extended header, with 0x10, a footer.
    const QByteArray tag = id3_tag(4, frames, 0x50, extended);
    const TagRecord expected{{"title", "Título"}, {"artist", QString(200, 'a')}};
    EXPECT_EQ(_read_id3v2(tag), expected);
    // Version 3 counts the extended header's size without its own 4 bytes.
    const QByteArray v3 = id3_tag(3,
                                  id3_frame("TIT2", bytes("\x00"
                                                          "x")),
                                  0x40, bytes("\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00"));
    // The extended header takes 4 + 6 = 10 bytes. Skipping just 6, as version 4 would, lands on
    // four zero bytes, which look like padding, and the title would be lost.
    EXPECT_EQ(_read_id3v2(v3), (TagRecord{{"title", "x"}}));
}

// The frame walk goes from one frame header to the next until something cannot be a frame.
// Stopping is no error: the record built so far is returned, so most cases put a title before the
// trouble and an artist or nothing after it.
TEST(Id3Reader, WalkStopsButKeepsWhatWasRead)
{
    const QByteArray title = id3_frame("TIT2", bytes("\x00"
                                                     "A"));
    const QByteArray artist = id3_frame("TPE1", bytes("\x00"
                                                      "B"));
    struct Case {
        const char* name;
        QByteArray tag;
        TagRecord record;
    };
    // The frame past the end claims 0x20 = 32 bytes where 2 remain, so it is not read even in
    // part. Padding and malformed identifiers end the walk, and the artist behind them stays
    // unread; unknown but well-formed identifiers are stepped over. The size 7F 7F 7F 7F is the
    // largest a syncsafe field can hold, 268435455. The version 2.2 tag is 10 bytes of header and
    // one 8-byte frame; its length 18 is given because the zero bytes would otherwise end the
    // string early.
    const Case cases[] = {
        {"frame past the end",
         id3_tag(3, title + bytes("TPE1\x00\x00\x00\x20\x00\x00\x00"
                                  "B")),
         {{"title", "A"}}},
        {"padding", id3_tag(3, title + QByteArray(20, '\0') + artist), {{"title", "A"}}},
        // A frame of size 0 holds nothing; the frames after it count.
        {"zero size", id3_tag(3, title + bytes("TALB\x00\x00\x00\x00\x00\x00") + artist),
         {{"title", "A"}, {"artist", "B"}}},
        {"non-ASCII id", id3_tag(3, title + id3_frame("T\xC4LB", bytes("\x00x")) + artist), {{"title", "A"}}},
        {"digit first", id3_tag(3, title + id3_frame("1ALB", bytes("\x00x")) + artist), {{"title", "A"}}},
        {"second title wins",
         id3_tag(3, title + id3_frame("TIT2", bytes("\x00"
                                                    "C"))),
         {{"title", "C"}}},
        {"unknown frames skipped",
         id3_tag(3, id3_frame("XYZW", "zz") + id3_frame("APIC", "a") + title),
         {{"title", "A"}}},
        // A size field larger than the data: read up to the end.
        {"size past the data",
         QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + title + artist,
         {{"title", "A"}, {"artist", "B"}}},
        // The frames must lie inside the tag's declared size.
        {"frame outside the tag", id3_tag(3, title) + artist, {{"title", "A"}}},
        {"not a tag", "TAG" + title, {}},
        {"too short", "ID3\x03", {}},
        // Version 2.2 frames have three-letter identifiers.
        {"version 2.2",
         QByteArray("ID3\x02\x00\x00\x00\x00\x00\x08"
                    "TT2\x00\x00\x02\x00"
                    "A",
                    18),
         {{"title", "A"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_read_id3v2(c.tag), c.record) << c.name;
}

// Both frames feed the same key, date. TDRC takes precedence over TYER, and it is accepted in a
// version 3 tag too.
TEST(Id3Reader, YearFromTdrcElseTyer)
{
    const QByteArray tdrc = id3_frame("TDRC", bytes("\x03"
                                                    "2024-05-01"));
    const QByteArray tyer = id3_frame("TYER", bytes("\x00"
                                                    "1999"));
    EXPECT_EQ(_read_id3v2(id3_tag(3, tyer)).value("date"), QStringLiteral("1999"));
    EXPECT_EQ(_read_id3v2(id3_tag(4, tdrc)).value("date"), QStringLiteral("2024-05-01"));
    // Here TYER comes second, so the usual rule that a later frame replaces an earlier one must
    // not apply between these two.
    EXPECT_EQ(_read_id3v2(id3_tag(3, tdrc + tyer)).value("date"), QStringLiteral("2024-05-01"));
    EXPECT_EQ(_read_id3v2(id3_tag(3, tyer + tdrc)).value("date"), QStringLiteral("2024-05-01"));
}

// The frame parser takes the bare frames without the ten-byte tag header, so the caller has to
// pass the version; it decides how frame sizes are read.
TEST(Id3Reader, ParseFramesOnABareArea)
{
    const QByteArray v4_area = id3_frame("TCON",
                                         bytes("\x00"
                                               "House"),
                                         4);
    EXPECT_EQ(_parse_id3v2_frames(v4_area, 4), (TagRecord{{"genre", "House"}}));
    // 129 as syncsafe bytes (00 00 01 01) is 257 when read plain: the frame
    // then runs past the area.
    const QByteArray long_v4 = id3_frame("TCON", QByteArray(128, 'x').prepend('\x00'), 4);
    EXPECT_TRUE(_parse_id3v2_frames(long_v4, 3).isEmpty());
    // Read as version 4 the size is right, and the 129 bytes less the encoding byte leave 128
    // characters.
    EXPECT_EQ(_parse_id3v2_frames(long_v4, 4).value("genre").size(), 128);
}

// The picture type decides which APIC frame becomes the cover: 3 is the front cover, 4 the back
// cover, 8 an artist, 0 other. The first front cover wins wherever it stands; failing that, a
// picture of type 0 is used. The PNG and JPEG images differ so that a wrong choice shows.
TEST(Id3Cover, FrontCoverDecides)
{
    const QByteArray png = test::png_image();
    const QByteArray jpeg = test::jpeg_image();
    const QByteArray front_png = test::apic_body(png, 3);
    const QByteArray broken = bytes("\x00image/png"); // no MIME terminator, so no picture type
    // The MIME type ends properly, so type 3 can be read, but the description has no terminator
    // and the image cannot be found. The choice of frame is made before that is known, so no later
    // picture is tried.
    const QByteArray broken_front = bytes("\x00image/png\x00\x03no terminator");
    struct Case {
        const char* name;
        QByteArray tag;
        Cover cover;
    };
    // The two broken pictures behave differently: one without a readable type is passed over,
    // while one known to be a front cover ends the search with no image.
    const Case cases[] = {
        {"first of two front covers", id3_tag(3, id3_frame("APIC", front_png) + id3_frame("APIC", test::apic_body(jpeg, 3))),
         png},
        {"back cover listed first", id3_tag(3, id3_frame("APIC", test::apic_body(jpeg, 4)) + id3_frame("APIC", front_png)),
         png},
        // A picture of type "other" (as ffmpeg writes them) stands in for a
        // missing front cover; a back cover never does.
        {"no front cover: the picture of type other",
         id3_tag(3, id3_frame("APIC", test::apic_body(jpeg, 4)) + id3_frame("APIC", test::apic_body(png, 0))), png},
        {"front cover after a picture of type other",
         id3_tag(3, id3_frame("APIC", test::apic_body(jpeg, 0)) + id3_frame("APIC", test::apic_body(png, 3))), png},
        {"back cover alone: none", id3_tag(3, id3_frame("APIC", test::apic_body(jpeg, 4))), std::nullopt},
        {"artist picture alone: none", id3_tag(3, id3_frame("APIC", test::apic_body(jpeg, 8))), std::nullopt},
        {"broken picture before the front cover", id3_tag(3, id3_frame("APIC", broken) + id3_frame("APIC", front_png)),
         png},
        {"broken front cover hides later ones",
         id3_tag(3, id3_frame("APIC", broken_front) + id3_frame("APIC", front_png)), std::nullopt},
        {"none", id3_tag(3, id3_frame("TIT2", bytes("\x00x"))), std::nullopt},
        {"not a tag", front_png, std::nullopt},
        {"version 4", id3_tag(4, id3_frame("TIT2", bytes("\x00x"), 4) + id3_frame("APIC", front_png, 4), 0x10), png},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_extract_cover_from_id3v2(c.tag), c.cover) << c.name;
}

// An APIC body is an encoding byte, the MIME type up to a single zero byte, the picture type, the
// description with its terminator, and the image bytes up to the end. The encoding governs the
// description's terminator but not that of the MIME type.
TEST(Id3Cover, DecodesApicBodies)
{
    struct Case {
        QByteArray body;
        Cover image;
    };
    // In the first little-endian case the description FF FE 64 00 ends with 00 00, and the image
    // is 00 01. Taking the zero pair one byte earlier would add a zero byte to the front of the
    // image. Unlike a comment, a picture without a description terminator gives nothing, since
    // there is no telling where the image begins.
    const Case cases[] = {
        {bytes("\x00\x00\x03"), std::nullopt}, // shorter than 4
        {bytes("\x00image/png\x00\x03"
               "desc\x00"
               "IMG"),
         QByteArray("IMG")},
        {bytes("\x03\x00\x03\x00"
               "IMG"),
         QByteArray("IMG")}, // empty MIME
        {bytes("\x00image/png\x00\x03"
               "desc"),
         std::nullopt},                             // no description end
        {bytes("\x00image/png\x00"), std::nullopt}, // ends at the MIME terminator
        {bytes("\x01image/png\x00\x03\xFF\xFE"
               "d\x00\x00\x00\x00\x01"),
         bytes("\x00\x01")},
        {bytes("\x01image/png\x00\x03\x00\x00\xFF\xD8"), bytes("\xFF\xD8")},
        {bytes("\x02image/png\x00\x03\x00"
               "d\x00\x00"
               "I"),
         QByteArray("I")}, // even steps only
        {bytes("\x01image/png\x00\x03"
               "d\x00"),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_decode_apic_frame(c.body), c.image) << c.body.toHex().toStdString();
}
