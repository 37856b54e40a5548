// Saving tags keeps every frame that the record and the cover do not own, as
// TagLib reads the files back. The fixtures were written by mutagen
// (tests/tags/tools/make_carry_fixtures.py).

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;
using test::TagLibFrame;
using test::TagLibFrames;

namespace {

// Which frames the record owns, by TagLib's identifiers (TagLib shows TYER
// as TDRC): its text frames, the first comment without a
// description, this program's POPM, the three user texts, and the cover (the
// first front cover, else the first picture).
qsizetype cover_index(const QList<TagLibFrame>& frames)
{
    // Stays -1 when there is no picture at all, which callers must check before using it as an
    // index. With picture types 4, 0 the answer is 0; with 4, 3 it is 1.
    qsizetype first = -1;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (frames[i].id != "APIC")
            continue;
        if (frames[i].picture_type == 3)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

// Gives one flag per frame, at the same index as in the input. It works from TagLib's reading and
// not from the writer's own code, so that a wrong choice there shows up as a difference.
QList<bool> owned(const QList<TagLibFrame>& frames)
{
    // TDAT and TIME hold the day and month and the time of day in version 2.3, so they go with the
    // date.
    static const QList<QByteArray> fields = {"TIT2", "TPE1", "TALB", "TPE2", "TDRC", "TYER", "TRCK",
                                             "TCON", "TBPM", "TKEY", "TPUB", "TCOM", "TDAT", "TIME"};
    // These are lower case because the description is lowered before the lookup; "Energy" and
    // "ENERGY" both match.
    static const QStringList user = {"energy", "replaygain_track_gain", "replaygain_track_peak"};
    QList<bool> out;
    // Just the first comment with an empty description is the record's. A second one, say in
    // another language, counts as carried, and a described one such as iTunNORM neither is owned
    // nor uses up the place.
    bool comment_seen = false;
    for (const TagLibFrame& f : frames) {
        bool own = fields.contains(f.id) || (f.id == "TXXX" && user.contains(f.description.toLower())) ||
                   (f.id == "POPM" && f.description == "no@email");
        if (f.id == "COMM" && !comment_seen && f.description.isEmpty())
            own = comment_seen = true;
        out << own;
    }
    // The cover can be settled only with the whole list at hand, since a front cover may follow
    // other pictures.
    const qsizetype cover = cover_index(frames);
    if (cover >= 0)
        out[cover] = true;
    return out;
}

// Keeps the order of the frames, which the tests compare along with their content.
QList<TagLibFrame> carried(const QList<TagLibFrame>& frames)
{
    QList<TagLibFrame> out;
    const QList<bool> own = owned(frames);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (!own[i])
            out << frames[i];
    }
    return out;
}

// One line per frame, for comparing and for failure messages. The encoding is left out, so a text
// re-encoded on the way from version 2.4 to 2.3 still compares equal.
QStringList summary(const QList<TagLibFrame>& frames)
{
    QStringList out;
    for (const TagLibFrame& f : frames)
        out << QString::fromLatin1(f.id) + QStringLiteral(" [%1] ").arg(f.picture_type) + f.content;
    return out;
}

qsizetype count_if(const QList<TagLibFrame>& frames, const std::function<bool(const TagLibFrame&)>& pred)
{
    return std::count_if(frames.begin(), frames.end(), pred);
}

// Works on a copy, because the tests save into the file and the fixture must stay as it was. The
// name is the caller's, which puts non-ASCII letters, quotes and emoji into the path.
QString copy_fixture(const QString& fixture, const QString& name)
{
    const QString path = QDir(test::make_temp_dir()).filePath(name);
    test::write_file(path, test::read_file(QStringLiteral(SELVANE_TEST_DATA_DIR "/") + fixture));
    return path;
}

} // namespace

// The frames to be kept are taken from the file before the save and compared with those after it,
// both through TagLib. The save runs through the command line, so its message and exit code are
// covered too.
TEST(TagCarryFiles, SavingKeepsEveryFrameTheRecordDoesNotOwn)
{
    struct Case {
        const char* fixture;
        const char* name;
        int version;
    };
    const Case cases[] = {
        {"carry_v23.mp3", "Пётр & Zoë – Café: \"Déjà vu\" 🎧.mp3", 3},
        {"carry_v23.wav", "Ärger im Büro: 'Live' 🔥.wav", 3},
        {"carry_v24.mp3", "Ёлка — naïve “Mix”: 2.mp3", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = copy_fixture(QString::fromLatin1(c.fixture), QString::fromUtf8(c.name));
        const TagLibFrames before = test::taglib_frames(path);
        ASSERT_EQ(before.version, c.version);
        const QList<TagLibFrame> kept = carried(before.frames);
        // Serato's comment, GEOB, PRIV, USLT, UFID, TXXX, TSSE and the back
        // cover.
        ASSERT_EQ(kept.size(), 8) << summary(before.frames).join('\n').toStdString();

        const auto r = test::run_cli({"tags", "set", path, "title=New"});
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), (path + ": gespeichert\n").toStdString());

        const TagLibFrames after = test::taglib_frames(path);
        EXPECT_EQ(after.version, 3);
        // Same content, same order, after every frame written from the record.
        EXPECT_EQ(summary(carried(after.frames)), summary(kept));
        // The tail of the list is as long as the kept frames, so a record frame written between or
        // behind them would make this differ.
        EXPECT_EQ(summary(after.frames.mid(after.frames.size() - kept.size())), summary(kept));
        // Version 2.3 knows the encodings 0 (Latin-1) and 1 (UTF-16) alone; 2 and 3 came with 2.4,
        // and other readers may not accept them in a 2.3 tag.
        for (const TagLibFrame& f : carried(after.frames))
            EXPECT_TRUE(f.encoding == -1 || f.encoding == 0 || f.encoding == 1) << f.id.toStdString();

        const auto with_id = [&](const char* id) {
            return count_if(after.frames, [&](const TagLibFrame& f) { return f.id == id; });
        };
        EXPECT_EQ(with_id("TIT2"), 1);
        EXPECT_EQ(with_id("COMM"), 2);
        EXPECT_EQ(with_id("POPM"), 1);
        // Lowering the description catches an old "Energy" left beside the newly written one.
        EXPECT_EQ(count_if(after.frames, [](const TagLibFrame& f) { return f.description.toLower() == "energy"; }), 1);
        const qsizetype cover = cover_index(after.frames);
        ASSERT_GE(cover, 0);
        EXPECT_EQ(after.frames[cover].picture_type, 3);
        EXPECT_TRUE(after.frames[cover].content.startsWith("image/jpeg"));
        EXPECT_EQ(count_if(after.frames, [](const TagLibFrame& f) { return f.picture_type == 3; }), 1);
        EXPECT_EQ(count_if(after.frames, [](const TagLibFrame& f) { return f.picture_type == 4; }), 1);

        const TagRecord record = read_tags(path);
        EXPECT_EQ(record.value("title"), QStringLiteral("New"));
        EXPECT_EQ(record.value("artist"), QStringLiteral("DJ Пётр"));
        EXPECT_EQ(record.value("rating"), QStringLiteral("3"));

        // A second save changes nothing further.
        const QByteArray saved = test::read_file(path);
        // The input is now the program's own output, so equal bytes mean that order, encodings and
        // padding have settled.
        ASSERT_EQ(test::run_cli({"tags", "set", path, "title=New"}).exit_code, 0);
        EXPECT_EQ(test::read_file(path), saved);
    }
}

TEST(TagCarryFiles, FramesVersion3CannotHoldAreDroppedAndNamed)
{
    // A version-4 tag with compressed frames: lyrics, whose text would have to
    // be unpacked to be re-encoded, and Traktor's private data, which goes over
    // packed as it is.
    const auto compressed = [](const char* id, const QByteArray& plain) {
        // A compressed version-2.4 frame starts with its unpacked size, sync-safe. qCompress puts
        // a 4-byte length of its own in front of the zlib stream, which mid(4) takes off.
        const QByteArray body = _syncsafe_enc(quint32(plain.size())) + qCompress(plain).mid(4);
        // The flag byte 0x09 is 0x08 for compression plus 0x01 for the size field in front; the
        // frame size counts that field and the packed data.
        return QByteArray(id, 4) + _syncsafe_enc(quint32(body.size())) + QByteArray("\x00\x09", 2) + body;
    };
    // The literal is split because \x03 would otherwise take the "e" of "eng" as a further hex
    // digit. Its 5 bytes are the UTF-8 mark, the language and the NUL that ends an empty
    // description.
    const QByteArray lyrics = QByteArray("\x03"
                                         "eng\x00",
                                         5) +
                              QStringLiteral("Звук").toUtf8();
    // The length is given because the data holds NULs: 8 bytes of owner, its NUL and 4 of data
    // make 13.
    const QByteArray traktor = QByteArray("TRAKTOR4\x00\x01\x02\xFF\x00", 13);
    const QByteArray tag =
        test::id3_tag(4, test::id3_frame("TIT2", "\x03Old", 4) + compressed("USLT", lyrics) + compressed("PRIV", traktor));
    const QString path = QDir(test::make_temp_dir()).filePath(QStringLiteral("Ночь: «Remix».mp3"));
    test::write_file(path, tag + test::mp3_audio());

    const auto r = test::run_cli({"tags", "set", path, "title=New"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              (path + ": gespeichert – in ID3v2.3 nicht darstellbar, verworfen: USLT (komprimiert)\n").toStdString());

    const TagLibFrames after = test::taglib_frames(path);
    EXPECT_EQ(after.version, 3);
    ASSERT_EQ(after.frames.size(), 2) << summary(after.frames).join('\n').toStdString();
    EXPECT_EQ(after.frames[0].id, "TIT2");
    EXPECT_EQ(after.frames[1].id, "PRIV");
    // mid(9) skips the owner and its NUL and leaves 0102ff00. TagLib shows the unpacked bytes, so
    // the packed frame is still readable under version 2.3.
    EXPECT_EQ(after.frames[1].content, QStringLiteral("TRAKTOR4 / ") + QString::fromLatin1(traktor.mid(9).toHex()));

    // The callers that count successes see a plain success.
    const TagSaveResult again = save_tags(path, read_tags(path), std::nullopt);
    // USLT went with the first save, so this one has nothing to name.
    EXPECT_EQ(again.text, SAVED_TEXT);
    EXPECT_TRUE(again.dropped.isEmpty());
    EXPECT_EQ(again.message(), SAVED_TEXT);
}

namespace {

// A record may hold a field with an empty value or not hold it at all; dropping the empty ones
// makes both compare equal.
TagRecord non_empty(const TagRecord& record)
{
    TagRecord out;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (!it.value().isEmpty())
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace

TEST(TagCarryFiles, StoreTagsKeepEverythingASaveDoesNotChange)
{
    // Written by mutagen as version 2.4: four comments, two other players'
    // ratings with counters, a full date, several artists and genres.
    const QString path = copy_fixture(QStringLiteral("store_v24.mp3"),
                                      QStringLiteral("Café del Mar – Пётр 🎧 \"Live\": 2019.mp3"));
    const TagLibFrames before = test::taglib_frames(path);
    ASSERT_EQ(before.version, 4);
    const TagRecord record = read_tags(path);
    // Several values in one frame are read joined by "/".
    EXPECT_EQ(non_empty(record), (TagRecord{{"title", "Café Night – Ünï"},
                                            {"artist", "Artist One/Артист Два"},
                                            {"album", "Store Album"},
                                            {"date", "2019-05-01"},
                                            {"genre", "House/Deep House"},
                                            {"comment", "Real comment"},
                                            {"rating", "3"}}));

    const TagSaveResult result = save_tags(path, record, read_cover(path));
    EXPECT_EQ(result.message(), SAVED_TEXT);
    const TagLibFrames after = test::taglib_frames(path);
    EXPECT_EQ(after.version, 3);
    // German comment, iTunNORM, iTunSMPB, both ratings, lyrics, GEOB, PRIV,
    // UFID and the back cover, as they were.
    EXPECT_EQ(carried(before.frames).size(), 10) << summary(before.frames).join('\n').toStdString();
    EXPECT_EQ(summary(carried(after.frames)), summary(carried(before.frames)));
    EXPECT_EQ(non_empty(read_tags(path)), non_empty(record));
    // Other readers see the whole date.
    EXPECT_EQ(test::taglib_read(path).record.value("date"), "2019-05-01");

    // A second save writes the same bytes.
    const QByteArray once = test::read_file(path);
    ASSERT_TRUE(save_tags(path, read_tags(path), read_cover(path)).saved());
    EXPECT_EQ(test::read_file(path), once);

    // Changing one field changes only its frame.
    TagRecord changed = read_tags(path);
    changed.insert("title", "New");
    ASSERT_TRUE(save_tags(path, changed, read_cover(path)).saved());
    const QList<TagLibFrame> once_frames = after.frames;
    const QList<TagLibFrame> now = test::taglib_frames(path).frames;
    // This must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(now.size(), once_frames.size());
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i].id == "TIT2")
            EXPECT_EQ(now[i].content, "New");
        else
            EXPECT_EQ(summary({now[i]}), summary({once_frames[i]}));
    }
}

// Version 2.2 has three-letter identifiers, so the save has to give each frame it keeps a
// four-letter one; CRM has no counterpart in 2.3 and is named as dropped.
TEST(TagCarryFiles, Version22TagSurvivesTempoAndKeyWriting)
{
    const QString path = copy_fixture(QStringLiteral("itunes_v22.mp3"), QStringLiteral("Ölkanne – «Alt» 1998.mp3"));
    const auto r = test::run_cli({"bpm-key", "--write", path});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("verworfen: CRM")) << r.out.toStdString();
    const test::TagLibView view = test::taglib_read(path);
    EXPECT_EQ(view.record.value("title"), "Old iTunes Title");
    EXPECT_EQ(view.record.value("artist"), "Artïst Ω");
    EXPECT_EQ(view.record.value("genre"), "Pop");
    EXPECT_EQ(view.record.value("date"), "1998");
    // A version-2.2 picture names its format by three letters, which have to become a MIME type.
    EXPECT_EQ(view.cover_mime, "image/png");
    EXPECT_EQ(view.cover, test::png_image());
    const TagRecord record = read_tags(path);
    // The tempo comes from the analysis, so its presence is checked and not its value.
    EXPECT_FALSE(record.value("bpm").isEmpty());
    EXPECT_EQ(record.value("comment"), "old comment");
    const QStringList ids = [&] {
        QStringList out;
        for (const TagLibFrame& f : test::taglib_frames(path).frames)
            out << QString::fromLatin1(f.id) + ' ' + f.description;
        return out;
    }();
    // contains compares whole entries, hence the blank behind TENC, whose description is empty.
    EXPECT_TRUE(ids.contains("TENC ")) << ids.join(", ").toStdString();
    EXPECT_TRUE(ids.contains("COMM iTunNORM")) << ids.join(", ").toStdString();
}

TEST(TagCarryFiles, EmptyFirstFramesAndId3v1OnlyTagsLoseNothing)
{
    const QString dir = test::make_temp_dir();
    // Encoders write empty frames first; what follows them is the tag.
    const QByteArray fields = test::id3_frame("TIT2", test::bytes("\x00Title")) +
                              test::id3_frame("TPE1", test::bytes("\x00"
                                                                  "Artist")) +
                              test::id3_frame("TALB", test::bytes("\x00"
                                                                  "Album")) +
                              test::id3_frame("TYER", test::bytes("\x00"
                                                                  "2001"));
    const QString empties = QDir(dir).filePath(QStringLiteral("Empty first – Пусто.mp3"));
    // The three leading frames have no body. A reader that took a size of zero for the end of the
    // tag would miss the title.
    test::write_file(empties, test::id3_tag(3, test::id3_frame("TENC", {}) + test::id3_frame("WXXX", {}) +
                                                   test::id3_frame("TCOP", {}) + fields) +
                                  test::mp3_audio());
    TagRecord record = read_tags(empties);
    EXPECT_EQ(record.value("title"), "Title");
    record.insert("genre", "House");
    ASSERT_TRUE(save_tags(empties, record, std::nullopt).saved());
    EXPECT_EQ(non_empty(read_tags(empties)), (TagRecord{{"title", "Title"},
                                                       {"artist", "Artist"},
                                                       {"album", "Album"},
                                                       {"date", "2001"},
                                                       {"genre", "House"}}));

    // ID3v1 alone: its fields show, a save puts them into an ID3v2 tag, and
    // the ID3v1 tag stays behind the audio as it was.
    const QByteArray v1 = "TAG" + QByteArray("Old Title").leftJustified(30, '\0') +
                          QByteArray("Old Artist").leftJustified(30, '\0') + QByteArray(30, '\0') + "1997" +
                          QByteArray("v1 note").leftJustified(28, '\0') + '\0' + char(4) + char(35);
    const QString only_v1 = QDir(dir).filePath(QStringLiteral("v1 only: 'Oldschool' 🎛.mp3"));
    // The ID3v1 tag adds up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The NUL before
    // the 4 marks that byte as a track number, and the genre byte 35 reads as House.
    const QByteArray audio = test::mp3_audio() + v1;
    test::write_file(only_v1, audio);
    const TagRecord v1_record{{"title", "Old Title"}, {"artist", "Old Artist"}, {"date", "1997"},
                              {"comment", "v1 note"}, {"tracknumber", "4"},      {"genre", "House"}};
    EXPECT_EQ(non_empty(read_tags(only_v1)), v1_record);
    record = read_tags(only_v1);
    record.insert("bpm", "124");
    ASSERT_TRUE(save_tags(only_v1, record, std::nullopt).saved());
    EXPECT_TRUE(test::read_file(only_v1).endsWith(audio));
    TagRecord with_bpm = v1_record;
    with_bpm.insert("bpm", "124");
    // Reading the ID3v2 tag on its own shows that the old fields were copied into it and do not
    // merely show through from ID3v1.
    EXPECT_EQ(non_empty(_read_id3v2(test::read_file(only_v1))), with_bpm);
    EXPECT_EQ(test::taglib_read(only_v1).record.value("title"), "Old Title");
    // A field emptied in the form stays empty although ID3v1 still holds it.
    record = read_tags(only_v1);
    // An empty value is put in, the way the form would, instead of removing the key.
    record.insert("comment", "");
    ASSERT_TRUE(save_tags(only_v1, record, std::nullopt).saved());
    EXPECT_EQ(read_tags(only_v1).value("comment"), "");
    EXPECT_EQ(read_tags(only_v1).value("title"), "Old Title");
}

TEST(TagCarryFiles, ATagThatCannotBeReadWholeIsNotReplaced)
{
    // A version-2.4 tag whose second frame runs past the tag: its rest can be
    // neither read nor carried in version 2.3.
    const QByteArray tag = test::id3_tag(4, test::id3_frame("TIT2", test::bytes("\x03T"), 4) +
                                                test::bytes("PRIV\x00\x00\x7F\x7F\x00\x00owner\x00"));
    // In the tag above, PRIV claims 7F 7F, sync-safe 127 × 128 + 127 = 16383 bytes, while 6 follow
    // its header.
    const QString path = QDir(test::make_temp_dir()).filePath(QStringLiteral("Broken – Сломано.mp3"));
    const QByteArray bytes = tag + test::mp3_audio();
    test::write_file(path, bytes);
    const TagSaveResult result = save_tags(path, {{"title", "New"}}, std::nullopt);
    EXPECT_FALSE(result.saved());
    EXPECT_TRUE(result.text.startsWith(ERROR_PREFIX + path + ": ")) << result.text.toStdString();
    EXPECT_EQ(test::read_file(path), bytes);
}
