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

// What the record owns, by TagLib's identifiers (TagLib shows TYER as TDRC).
bool owned_by_record(const TagLibFrame& f)
{
    static const QList<QByteArray> fields = {"TIT2", "TPE1", "TALB", "TPE2", "TDRC", "TYER", "TRCK",
                                             "TCON", "TBPM", "TKEY", "TPUB", "TCOM", "COMM", "POPM"};
    static const QStringList user = {"energy", "replaygain_track_gain", "replaygain_track_peak"};
    return fields.contains(f.id) || (f.id == "TXXX" && user.contains(f.description.toLower()));
}

// The cover: the first front cover, else the first picture.
qsizetype cover_index(const QList<TagLibFrame>& frames)
{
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

QList<TagLibFrame> carried(const QList<TagLibFrame>& frames)
{
    QList<TagLibFrame> out;
    const qsizetype cover = cover_index(frames);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (i != cover && !owned_by_record(frames[i]))
            out << frames[i];
    }
    return out;
}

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

QString copy_fixture(const QString& fixture, const QString& name)
{
    const QString path = QDir(test::make_temp_dir()).filePath(name);
    test::write_file(path, test::read_file(QStringLiteral(SELVANE_TEST_DATA_DIR "/") + fixture));
    return path;
}

} // namespace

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
        // GEOB, PRIV, USLT, UFID, TXXX, TSSE and the back cover.
        ASSERT_EQ(kept.size(), 7) << summary(before.frames).join('\n').toStdString();

        const auto r = test::run_cli({"tags", "set", path, "title=New"});
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), (path + ": gespeichert\n").toStdString());

        const TagLibFrames after = test::taglib_frames(path);
        EXPECT_EQ(after.version, 3);
        // Same content, same order, after every frame written from the record.
        EXPECT_EQ(summary(carried(after.frames)), summary(kept));
        EXPECT_EQ(summary(after.frames.mid(after.frames.size() - kept.size())), summary(kept));
        for (const TagLibFrame& f : carried(after.frames))
            EXPECT_TRUE(f.encoding == -1 || f.encoding == 0 || f.encoding == 1) << f.id.toStdString();

        const auto with_id = [&](const char* id) {
            return count_if(after.frames, [&](const TagLibFrame& f) { return f.id == id; });
        };
        EXPECT_EQ(with_id("TIT2"), 1);
        EXPECT_EQ(with_id("COMM"), 1);
        EXPECT_EQ(with_id("POPM"), 1);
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
        const QByteArray body = _syncsafe_enc(quint32(plain.size())) + qCompress(plain).mid(4);
        return QByteArray(id, 4) + _syncsafe_enc(quint32(body.size())) + QByteArray("\x00\x09", 2) + body;
    };
    const QByteArray lyrics = QByteArray("\x03"
                                         "eng\x00",
                                         5) +
                              QStringLiteral("Звук").toUtf8();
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
    EXPECT_EQ(after.frames[1].content, QStringLiteral("TRAKTOR4 / ") + QString::fromLatin1(traktor.mid(9).toHex()));

    // The callers that count successes see a plain success.
    const TagSaveResult again = save_tags(path, read_tags(path), std::nullopt);
    EXPECT_EQ(again.text, SAVED_TEXT);
    EXPECT_TRUE(again.dropped.isEmpty());
    EXPECT_EQ(again.message(), SAVED_TEXT);
}
