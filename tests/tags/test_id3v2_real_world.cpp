// Tags as the common taggers and music stores write them: several comments,
// other players' ratings, full dates, several values in one frame, ID3v1
// genre references, version 2.2 tags, empty frames and ID3v1 tags.

#include "support/tags_fixtures.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>

using namespace selvane;
using test::bytes;
using test::id3_frame;
using test::id3_tag;

namespace {

// Builds a version 3 POPM frame: owner, zero byte, rating, then the counter as four bytes with the
// highest first, so 42 becomes 00 00 00 2A. Each cast to char keeps the low eight bits of the
// shifted value.
QByteArray popm(const QByteArray& owner, unsigned char rating, quint32 counter)
{
    QByteArray body = owner + '\0' + char(rating);
    body.append(char(counter >> 24)).append(char(counter >> 16)).append(char(counter >> 8)).append(char(counter));
    return id3_frame("POPM", body);
}

// Builds a Latin-1 comment frame. The language must be exactly three bytes, because it has no
// terminator and its length is not checked here; an empty description still needs its zero byte.
QByteArray comm(const QByteArray& language, const QByteArray& description, const QByteArray& text)
{
    return id3_frame("COMM", QByteArray(1, '\0') + language + description + '\0' + text);
}

// The old tag saved with `record` laid over what it reads as: the new tag.
QByteArray save(const QByteArray& old_tag, const TagRecord& changes)
{
    // Starting from what the old tag reads as keeps the fields that are not being changed. An
    // empty value in changes stays in the record as an empty string, which is how a field is
    // cleared; empty changes make a plain resave.
    TagRecord record = _read_id3v2(old_tag);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        record.insert(it.key(), it.value());
    // The old tag is used three times: for the fields, for the cover and for the frames the record
    // does not hold. The builder sees nothing else of it, so whatever these three miss would be
    // lost on saving.
    return _build_id3v2(record, _extract_cover_from_id3v2(old_tag), _carry_frames(old_tag));
}

} // namespace

// A tag can hold many COMM frames, but the record has one comment. The first frame with an empty
// description supplies it, and saving may touch that frame alone.
TEST(Id3RealWorld, TheCommentIsTheFirstWithoutDescriptionAndOthersStay)
{
    const QByteArray plain = comm("eng", "", "Real comment");
    const QByteArray german = comm("deu", "", "Deutscher Kommentar");
    const QByteArray norm = comm("eng", "iTunNORM", " 000002A0 00000297");
    const QByteArray smpb = comm("eng", "iTunSMPB", " 00000000 00000210");
    // The described comment stands first, so simply taking the first COMM frame would return the
    // wrong text. The German comment has no description either, and loses by coming second.
    const QByteArray tag = id3_tag(3, norm + plain + german + smpb);
    EXPECT_EQ(_read_id3v2(tag).value("comment"), "Real comment");
    // Described comments never stand in for a missing plain one, so the comment reads as empty.
    EXPECT_EQ(_read_id3v2(id3_tag(3, norm + smpb))["comment"], "");

    // A changed comment replaces that one frame, in its language; the others
    // come back byte for byte, and a second save changes nothing.
    const QByteArray changed = save(tag, {{"comment", "New"}});
    // The new text has to be found first among the comments without description, so it must be
    // written ahead of the German one.
    EXPECT_EQ(_read_id3v2(changed).value("comment"), "New");
    for (const QByteArray& other : {german, norm, smpb})
        EXPECT_TRUE(changed.contains(other));
    EXPECT_FALSE(changed.contains("Real comment"));
    // Saving with no changes must give identical bytes; otherwise frames could pile up or move
    // with every save.
    EXPECT_EQ(save(changed, {}), changed);
    // The French text y is replaced by x, but the language fra survives. It reaches the builder
    // through the carried frames, since the record has no place for a language.
    EXPECT_TRUE(_build_id3v2({{"comment", "x"}}, std::nullopt, _carry_frames(id3_tag(3, comm("fra", "", "y"))))
                    .contains(bytes("\x00"
                                    "fra\x00x")));

    // Emptied, it stays empty although the German comment follows it.
    const QByteArray emptied = save(tag, {{"comment", ""}});
    // If the emptied frame were just left out, the German comment would become the first without a
    // description and turn up as the comment on the next read.
    EXPECT_EQ(_read_id3v2(emptied).value("comment"), "");
    EXPECT_TRUE(emptied.contains(german));
    EXPECT_EQ(save(emptied, {}), emptied);
    // Without a further comment, emptying removes the frame.
    EXPECT_FALSE(save(id3_tag(3, plain + norm), {{"comment", ""}}).contains("Real comment"));
    // The one COMM frame left is the described one. With no other plain comment to come forward,
    // nothing needs to hold the place.
    EXPECT_EQ(save(id3_tag(3, plain + norm), {{"comment", ""}}).count("COMM"), 1);
}

// Each player keeps its own POPM frame, told apart by owner. This program's own frame, with owner
// no@email, decides the rating read; without it the first frame does. A changed rating is written
// to the frames present, so that all players agree.
TEST(Id3RealWorld, AChangedRatingGoesIntoEveryPlayersFrame)
{
    // The byte 196 reads as 4 stars and the 128 below it as 3. The expected 4 therefore shows that
    // the first frame was taken.
    const QByteArray wmp = popm("Windows Media Player 9 Series", 196, 42);
    const QByteArray winamp = popm("rating@winamp.com", 128, 7);
    // The byte 51 is one star. This program writes 51 for each star, so 3 stars become 153 and 5
    // become 255, while other owners get different bytes: 2 stars are 64 for them.
    const QByteArray own = popm("no@email", 51, 0);
    struct Case {
        const char* what;
        QByteArray frames;
        QString read;
        QString saved;     // the rating saved
        QByteArray popms;  // the POPM frames of the saved tag, in order
    };
    // Saving the rating 4 unchanged must leave the second player's 128 alone, although it stands
    // for 3 stars; the frames are rewritten only when the rating differs from the one read.
    // Emptying sets another player's byte to 0 but keeps its frame, because the counter 42 would
    // be lost with it.
    const Case cases[] = {
        {"another player's alone, unchanged", wmp + winamp, "4", "4", wmp + winamp},
        // Each in its owner's bytes, counters kept; no frame of this
        // program's is added.
        {"another player's alone, changed", wmp + winamp, "4", "2",
         popm("Windows Media Player 9 Series", 64, 42) + popm("rating@winamp.com", 64, 7)},
        {"another player's alone, emptied", wmp, "4", "",
         popm("Windows Media Player 9 Series", 0, 42)},
        // This program's frame is written where the record's frames go,
        // before the carried ones.
        {"this program's beside another's", wmp + own, "1", "5",
         popm("no@email", 255, 0) + popm("Windows Media Player 9 Series", 255, 42)},
        // Holding nothing else, this program's frame goes.
        {"this program's emptied, none other", own, "1", "", {}},
        {"none at all, set", {}, "", "3", popm("no@email", 153, 0)},
        {"none at all, left empty", {}, "", "", {}},
    };
    for (const Case& c : cases) {
        // The title keeps the tag from being empty when a case has no rating frames.
        const QByteArray tag = id3_tag(3, id3_frame("TIT2", bytes("\x00T")) + c.frames);
        EXPECT_EQ(_read_id3v2(tag).value("rating"), c.read) << c.what;
        const QByteArray saved = save(tag, {{"rating", c.saved}});
        EXPECT_EQ(_read_id3v2(saved).value("rating"), c.saved) << c.what;
        const qsizetype first = saved.indexOf("POPM");
        // Everything from the first POPM identifier to the end of the tag is compared, so an
        // extra, missing or reordered frame fails, and so would anything written behind them.
        // Without such a frame indexOf gives -1, and an empty array stands for that.
        EXPECT_EQ(first < 0 ? QByteArray() : saved.mid(first), c.popms) << c.what;
        // The second save starts from the rating just written and must find nothing to change.
        EXPECT_EQ(save(saved, {}), saved) << c.what;
    }
}

// Version 3 splits a date over three frames: TYER holds the year, TDAT the day and month as DDMM,
// TIME the hour and minute as HHMM. The builder writes what fits and reports the rest as lost.
TEST(Id3RealWorld, DatesInVersion3)
{
    struct Case {
        QString date;
        QByteArray frames; // what the builder writes for it
        QString read;      // what those frames read back as
        bool whole;
    };
    // For 2019-05-01 TDAT is 0105, day before month. A month without a day does not fit in TDAT,
    // so 2019-05 keeps just its year, and so does 2019-13-40, whose month does not exist. Summer
    // has no year to keep, so no frame is written at all.
    const Case cases[] = {
        {"2019", id3_frame("TYER", bytes("\x00"
                                         "2019")),
         "2019", true},
        {"2019-05-01", id3_frame("TYER", bytes("\x00"
                                               "2019")) + id3_frame("TDAT", bytes("\x00"
                                                                                  "0105")),
         "2019-05-01", true},
        {"2019-05-01T22:30",
         id3_frame("TYER", bytes("\x00"
                                 "2019")) + id3_frame("TDAT", bytes("\x00"
                                                                    "0105")) + id3_frame("TIME", bytes("\x00"
                                                                                                       "2230")),
         "2019-05-01T22:30", true},
        {"2019-05", id3_frame("TYER", bytes("\x00"
                                            "2019")),
         "2019", false},
        {"1990s", id3_frame("TYER", bytes("\x00"
                                          "1990")),
         "1990", false},
        {"2019-13-40", id3_frame("TYER", bytes("\x00"
                                               "2019")),
         "2019", false},
        {"Summer", {}, "", false},
    };
    for (const Case& c : cases) {
        // The whole tag is compared, which also fixes the version the builder writes, 3, and the
        // frame order TYER, TDAT, TIME.
        EXPECT_EQ(_build_id3v2({{"date", c.date}}), id3_tag(3, c.frames)) << c.date.toStdString();
        EXPECT_EQ(_read_id3v2(id3_tag(3, c.frames)).value("date"), c.read) << c.date.toStdString();
        // The lost part is empty exactly when the date survives whole, so a caller can tell a
        // shortened date from a complete one.
        EXPECT_EQ(_v23_date(c.date).lost.isEmpty(), c.whole) << c.date.toStdString();
    }
    // Version 3 tags from other writers: TDAT and TIME count only when valid;
    // TDRC, where a tag has it, decides; a long TYER written before stays.
    EXPECT_EQ(_date_from_v23("2019", "3112", "0000"), "2019-12-31T00:00");
    // Day 32 makes all of TDAT invalid, and the month 12 is not used on its own.
    EXPECT_EQ(_date_from_v23("2019", "3212", ""), "2019");
    // Hour 25 rules out the time, but the valid day and month before it still count.
    EXPECT_EQ(_date_from_v23("2019", "0105", "2500"), "2019-05-01");
    EXPECT_EQ(_date_from_v23("2019-05-01", "", ""), "2019-05-01");
    EXPECT_EQ(_read_id3v2(id3_tag(3, id3_frame("TDRC", bytes("\x00"
                                                             "2020-02-02")) +
                                         id3_frame("TYER", bytes("\x00"
                                                                 "1999"))))
                  .value("date"),
              "2020-02-02");
}

// A zero character separates the values inside one frame. They are joined with a slash into one
// string, since the record holds a single string for each key.
TEST(Id3RealWorld, SeveralValuesJoinWithSlash)
{
    struct Case {
        const char* what;
        QByteArray frame;
        const char* key;
        QString read;
    };
    // The Latin-1 case has two zero bytes in a row; the empty value between them is left out,
    // giving A/B and not A//B. In the UTF-16 case the first value is little-endian and the second
    // big-endian, so the byte order must be taken afresh from each mark. In the user text the
    // first zero byte ends the description, and just the ones after it separate values.
    const Case cases[] = {
        {"UTF-8", id3_frame("TPE1", bytes("\x03"
                                          "A\x00"
                                          "B\x00"),
                            4),
         "artist", "A/B"},
        {"Latin-1 with an empty value", id3_frame("TPE1", bytes("\x00"
                                                                "A\x00\x00"
                                                                "B"),
                                                  4),
         "artist", "A/B"},
        {"UTF-16, a mark for each value", id3_frame("TPE1", bytes("\x01\xFF\xFE"
                                                                  "A\x00\x00\x00\xFE\xFF\x00"
                                                                  "B\x00\x00"),
                                                    4),
         "artist", "A/B"},
        {"genres", id3_frame("TCON", bytes("\x03"
                                           "House\x00"
                                           "Deep House"),
                             4),
         "genre", "House/Deep House"},
        {"user text", id3_frame("TXXX", bytes("\x03"
                                              "Energy\x00"
                                              "7\x00"
                                              "8\x00"),
                                4),
         "energy", "7/8"},
    };
    for (const Case& c : cases) {
        const QByteArray tag = id3_tag(4, c.frame);
        const TagRecord record = _read_id3v2(tag);
        EXPECT_EQ(record.value(c.key), c.read) << c.what;
        // Written back unchanged, it reads the same.
        EXPECT_EQ(_read_id3v2(_build_id3v2(record)).value(c.key), c.read) << c.what;
    }
}

// A genre may be a number from the ID3v1 list, bare or in parentheses, and text after a reference
// refines it.
TEST(Id3RealWorld, GenreReferences)
{
    // In (4)Eurodisco the text wins over the genre the number names, and (17)(13) gives both
    // names. A doubled opening parenthesis stands for a literal one and loses one of the two.
    // Numbers without a genre, such as 999 and 808, stay as written, and 2 Step is no reference
    // because it is not a number as a whole.
    const std::pair<QString, QString> cases[] = {
        {"(13)", "Pop"},        {"13", "Pop"},           {"(13)Pop", "Pop"},
        {"(4)Eurodisco", "Eurodisco"}, {"(RX)", "Remix"}, {"(CR)", "Cover"},
        {"(17)(13)", "Rock/Pop"}, {"((Not a reference)", "(Not a reference)"}, {"(999)", "(999)"},
        {"House", "House"},     {"808", "808"},          {"2 Step", "2 Step"},
    };
    for (const auto& [tcon, name] : cases) {
        EXPECT_EQ(_genre_from_tcon(tcon), name) << tcon.toStdString();
        // The same names are expected through the full reader. The leading zero byte marks the
        // text as Latin-1.
        EXPECT_EQ(_read_id3v2(id3_tag(3, id3_frame("TCON", QByteArray(1, '\0') + tcon.toLatin1()))).value("genre"),
                  name)
            << tcon.toStdString();
    }
    // A genre that begins with "(" is kept as text through a save.
    EXPECT_EQ(_read_id3v2(_build_id3v2({{"genre", "(Live) Set"}})).value("genre"), "(Live) Set");
    EXPECT_EQ(_id3v1_genre(127), "Drum & Bass");
    // A number without a genre gives an empty string, not an error.
    EXPECT_EQ(_id3v1_genre(192), "");
}

// Version 2.2 has its own short identifiers and frame layout. Reading maps them to the same record
// keys, and carrying rewrites the remaining frames in the version 3 form, as the builder writes no
// other.
TEST(Id3RealWorld, Version22TagsAreReadAndSavedAsVersion3)
{
    // A version 2.2 frame header is six bytes: a three-letter identifier and a plain three-byte
    // size, highest byte first, with no flags.
    const auto v22 = [](const char* id, const QByteArray& body) {
        const auto n = quint32(body.size());
        return QByteArray(id, 3) + char(n >> 16) + char(n >> 8) + char(n) + body;
    };
    // PIC names the image format in exactly three letters without a terminator, where APIC has a
    // MIME type ending in a zero byte. The picture type 3 and an empty description follow.
    const QByteArray pic = bytes("\x00PNG\x03\x00") + test::png_image();
    const QByteArray frames = v22("TT2", bytes("\x00Title\x00")) + v22("TP1", bytes("\x00"
                                                                                    "Artist")) +
                              v22("TCO", bytes("\x00(13)")) + v22("TYE", bytes("\x00"
                                                                              "1998")) +
                              v22("TDA", bytes("\x00"
                                               "2412")) +
                              v22("COM", bytes("\x00"
                                               "eng\x00note")) +
                              v22("POP", bytes("x@y\x00\xFF\x00\x00\x00\x05")) + v22("PIC", pic) +
                              v22("TEN", bytes("\x00iTunes")) + v22("CRM", bytes("o\x00x\x00\x01"));
    const QByteArray tag = id3_tag(2, frames + QByteArray(20, '\0'));
    const TagRecord record = _read_id3v2(tag);
    EXPECT_EQ(record.value("title"), "Title");
    EXPECT_EQ(record.value("artist"), "Artist");
    EXPECT_EQ(record.value("genre"), "Pop");
    // TYE gives 1998 and TDA 2412, day 24 of month 12.
    EXPECT_EQ(record.value("date"), "1998-12-24");
    EXPECT_EQ(record.value("comment"), "note");
    EXPECT_EQ(record.value("rating"), "5");
    EXPECT_EQ(_extract_cover_from_id3v2(tag), test::png_image());

    const CarriedFrames carried = _carry_frames(tag);
    EXPECT_TRUE(carried.unreadable.isEmpty());
    // CRM has no counterpart in version 3. It is listed as dropped and not as unreadable: it was
    // understood as a frame, and the tag may still be replaced.
    EXPECT_EQ(carried.dropped, QStringList{"CRM"});
    // The other player's rating and the encoder go over as version-3 frames.
    EXPECT_EQ(carried.frames, id3_frame("POPM", bytes("x@y\x00\xFF\x00\x00\x00\x05")) +
                                  id3_frame("TENC", bytes("\x00iTunes")));
    // The carried frames must not repeat fields that are in the record, such as the title, because
    // the builder writes those itself.
    const QByteArray saved = _build_id3v2(record, _extract_cover_from_id3v2(tag), carried);
    EXPECT_EQ(_read_id3v2(saved), record);

    // A tag that cannot be read to its end is not replaced.
    EXPECT_FALSE(_carry_frames(id3_tag(2, frames + bytes("TT2\x00\xFF\xFFxyz"))).unreadable.isEmpty());
    // In version 2.2 the flag 0x40 means compression, not an extended header as in version 3, so
    // the frames behind it cannot be walked.
    EXPECT_FALSE(_carry_frames(id3_tag(2, frames, 0x40)).unreadable.isEmpty()); // compressed
    // Reading gives an empty record, which looks the same as a tag without fields. It takes the
    // unreadable text from carrying to tell the two apart.
    EXPECT_TRUE(_read_id3v2(id3_tag(2, frames, 0x40)).isEmpty());
}

// Carrying has to account for every byte behind the tag header: frames held by the record, frames
// to keep, padding, and a rest that is none of these.
TEST(Id3RealWorld, EmptyFramesAreSteppedOverAndUnreadRestsKept)
{
    // A frame of size 0 is a ten-byte header and nothing else. Three of them stand before the
    // fields, so a walk that took size 0 for the end would find no title.
    const QByteArray empties = id3_frame("TENC", {}) + id3_frame("WXXX", {}) + id3_frame("TCOP", {});
    const QByteArray fields = id3_frame("TIT2", bytes("\x00T")) + id3_frame("TPE1", bytes("\x00"
                                                                                         "A")) +
                              id3_frame("TALB", bytes("\x00"
                                                      "B")) +
                              id3_frame("TYER", bytes("\x00"
                                                      "2001"));
    const QByteArray tag = id3_tag(3, empties + fields + QByteArray(30, '\0'));
    // The fields must come through although empty frames precede them and thirty bytes of padding
    // follow.
    const TagRecord record = _read_id3v2(tag);
    EXPECT_EQ(record.value("title"), "T");
    EXPECT_EQ(record.value("date"), "2001");
    const CarriedFrames carried = _carry_frames(tag);
    EXPECT_TRUE(carried.unreadable.isEmpty());
    EXPECT_TRUE(carried.frames.isEmpty()); // empty frames hold nothing to keep
    EXPECT_EQ(_read_id3v2(_build_id3v2(record, std::nullopt, carried)), record);

    // A version-3 rest that is no frame goes over as it stands, last; in a
    // version-4 tag it cannot, and the tag must not be replaced.
    const QByteArray rest = bytes("MP3ext V3.3.19(ansi)");
    // The rest starts with MP3e, whose lowercase letter rules it out as a frame identifier, so the
    // walk ends there. It has to be written last, because frames placed behind it would not be
    // reached on the next read. PRIV is carried ahead of it; the four fields are not, as the
    // record holds them.
    const CarriedFrames v3 = _carry_frames(id3_tag(3, fields + id3_frame("PRIV", bytes("o\x00x")) + rest));
    EXPECT_EQ(v3.frames, id3_frame("PRIV", bytes("o\x00x")) + rest);
    EXPECT_TRUE(v3.unreadable.isEmpty());
    EXPECT_FALSE(_carry_frames(id3_tag(4, id3_frame("TIT2", bytes("\x00T"), 4) + rest)).unreadable.isEmpty());
    // Version 5 is not known to the reader, so the tag counts as unreadable even though its one
    // frame looks ordinary.
    EXPECT_FALSE(_carry_frames(id3_tag(5, id3_frame("TIT2", bytes("\x00T")))).unreadable.isEmpty());
}

// An ID3v1 tag is 128 bytes with fields at fixed places: TAG, then title, artist and album of 30
// bytes each, a 4-byte year, 30 bytes of comment and one of genre.
TEST(Id3RealWorld, Version1Tags)
{
    // The comment begins at offset 97. In version 1.1 its last two bytes are a zero at 125 and the
    // track number at 126; the genre is at 127. The artist is filled up with spaces and the other
    // texts with zeros, and both kinds of filling must be removed.
    QByteArray v1 = "TAG" + QByteArray("Title").leftJustified(30, '\0') +
                    QByteArray("Artist  ").leftJustified(30, ' ') + QByteArray("Album").leftJustified(30, '\0') +
                    "1997" + QByteArray("Comment").leftJustified(28, '\0') + '\0' + char(7) + char(35);
    // ASSERT ends the test at once if the length is wrong, since the offsets 125 and 127 written
    // below would then hit other fields or miss the array.
    ASSERT_EQ(v1.size(), 128);
    const TagRecord record = _read_id3v1(v1);
    EXPECT_EQ(record, (TagRecord{{"title", "Title"},
                                 {"artist", "Artist"},
                                 {"album", "Album"},
                                 {"date", "1997"},
                                 {"comment", "Comment"},
                                 {"tracknumber", "7"},
                                 {"genre", "House"}}));
    // Version 1.0: thirty comment bytes, no track; genre 255 is none.
    v1[125] = 'x';
    v1[127] = char(255);
    // The comment field now ends in an x and the byte 7, but the zero right after Comment ends the
    // text before them.
    EXPECT_EQ(_read_id3v1(v1).value("comment"), "Comment");
    // Offset 126 still holds 7. It counts as a track only when the byte before it is zero.
    EXPECT_FALSE(_read_id3v1(v1).contains("tracknumber"));
    EXPECT_FALSE(_read_id3v1(v1).contains("genre"));
    // The length is right but the bytes do not begin with TAG, so nothing is read.
    EXPECT_TRUE(_read_id3v1(QByteArray(128, 'x')).isEmpty());
}
