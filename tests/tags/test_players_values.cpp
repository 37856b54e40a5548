// Values as taggers store them beside the standard frames: several artists
// and genres in one frame (mutagen's version-2.3 files keep them apart with
// terminators, as its silence-44-s.mp3 does), and tempo and key in TXXX
// frames of key and tempo tools. Every save is read back by TagLib and by
// mutagen.

#include "player_files.h"
#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// TagLib's values of a text frame, "|" between them; empty without one.
QString taglib_text(const QString& path, const char* id)
{
    for (const test::TagLibFrame& f : test::taglib_frames(path).frames) {
        if (f.id == id)
            return f.content;
    }
    return {};
}

const QStringList STAND_INS = {"BPM", "INITIALKEY", "KEY"};

// The TXXX frames standing in for tempo or key, as "DESC=VALUE", by TagLib.
QStringList taglib_stand_ins(const QString& path)
{
    QStringList out;
    for (const test::TagLibFrame& f : test::taglib_frames(path).frames) {
        // TagLib lists the description as the first field.
        if (f.id == "TXXX" && STAND_INS.contains(f.description.toUpper()))
            out << f.description + '=' + f.content.section('|', 1);
    }
    return out;
}

// A TXXX body's description, read without the codec: Latin-1 or UTF-16
// with byte-order mark, as the fixtures hold them.
QString raw_description(const QByteArray& body)
{
    if (body.startsWith('\x01')) {
        QString out;
        for (qsizetype i = 3; i + 1 < body.size() && (body.at(i) || body.at(i + 1)); i += 2)
            out += QChar(quint8(body.at(i)) | quint8(body.at(i + 1)) << 8);
        return out;
    }
    return QString::fromLatin1(body.mid(1)).section(QChar(0), 0, 0);
}

QStringList mutagen_stand_ins(const QJsonObject& view)
{
    QStringList out;
    for (const QJsonObject& f : test::mutagen_frames(view, QStringLiteral("TXXX"))) {
        const QString desc = f.value(QStringLiteral("desc")).toString();
        if (STAND_INS.contains(desc.toUpper()))
            out << desc + '=' + test::mutagen_frame_text(view, QStringLiteral("TXXX"), desc).join('|');
    }
    return out;
}

} // namespace

TEST(PlayersValues, SeveralArtistsStaySeveral)
{
    struct Fixture {
        const char* file;
        bool apart;      // values kept apart by terminators, not joined by "/"
        bool stay_apart; // and so they stay through a save
    };
    const Fixture fixtures[] = {
        {"players_artists_v23_latin1.mp3", true, true},
        {"players_artists_v23_utf16.mp3", true, true},
        // Rewritten for version 3 in any case: joined as ID3v2.3 joins them.
        {"players_artists_v24.mp3", true, false},
        {"players_artists_v23_slash.mp3", false, false},
    };
    struct Case {
        QStringList assignments;
        QString artist;   // the record's after the save
        bool artist_kept; // unchanged, so the artists are not rewritten
    };
    const Case cases[] = {
        {{"title=Stille – Ж"}, "piman/jzig", true},
        {{"genre=Techno", "comment=2 Künstler"}, "piman/jzig", true},
        // Typed as the record shows it: unchanged.
        {{"artist=piman/jzig"}, "piman/jzig", true},
        // A typed text with "/" is one text, as ID3v2.3 writes several
        // artists: "AC/DC" must stay one.
        {{"artist=DJ Zoë/jzig"}, "DJ Zoë/jzig", false},
    };
    for (const Fixture& f : fixtures) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.file) + " " + c.assignments.join(' ').toStdString());
            const QString path = test::copy_player_fixture(QString::fromLatin1(f.file),
                                                           QStringLiteral("piman & jzig – «Silence» 🎧.mp3"));
            const TagRecord before = read_tags(path);
            // Read from any version, several values join with "/".
            ASSERT_EQ(before.value("artist"), "piman/jzig");
            ASSERT_EQ(before.value("genre"), "House/Deep House");
            const QString artists_before = taglib_text(path, "TPE1");
            ASSERT_EQ(artists_before, f.apart ? "piman|jzig" : "piman/jzig");

            const auto r = test::run_cli(QStringList{"tags", "set", path} + c.assignments);
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(r.out, path + ": gespeichert\n");

            const TagRecord after = read_tags(path);
            EXPECT_EQ(after.value("artist"), c.artist);
            const auto view = test::mutagen_view(path);
            ASSERT_TRUE(view);
            const QStringList mutagen_artists = test::mutagen_frame_text(*view, "TPE1");
            if (c.artist_kept && f.stay_apart) {
                // Both readers see the two artists as the tagger left them.
                EXPECT_EQ(taglib_text(path, "TPE1"), artists_before);
                EXPECT_EQ(mutagen_artists, QStringList({"piman", "jzig"}));
            } else {
                EXPECT_EQ(taglib_text(path, "TPE1"), c.artist);
                EXPECT_EQ(mutagen_artists, QStringList{c.artist});
            }
            // The genres go the same way unless they were changed.
            if (after.value("genre") == before.value("genre")) {
                EXPECT_EQ(test::mutagen_frame_text(*view, "TCON"),
                          f.stay_apart ? QStringList({"House", "Deep House"}) : QStringList{"House/Deep House"});
            } else {
                EXPECT_EQ(test::mutagen_frame_text(*view, "TCON"), QStringList{"Techno"});
            }
            // Written back, the tag stays as it is.
            const QByteArray saved = test::read_file(path);
            ASSERT_TRUE(save_tags(path, read_tags(path), read_cover(path)).saved());
            EXPECT_EQ(test::read_file(path), saved);
        }
    }
}

TEST(PlayersValues, TempoAndKeyStandInsFollowTheirFields)
{
    struct Fixture {
        const char* file;
        const char* bpm; // as the file shows them
        const char* key;
    };
    const Fixture fixtures[] = {
        {"players_standins_v23.mp3", "128", "Am"},
        {"players_standins_v24.mp3", "124", "8A"},
        // TBPM and TKEY beside stale user frames.
        {"players_standins_stale.mp3", "126", "9A"},
    };
    const QList<QStringList> cases = {
        {"title=Neu"}, {"bpm=", "key="}, {"bpm=128", "key=9A"}, {"bpm=140"}, {"key= Am "},
    };
    for (const Fixture& f : fixtures) {
        for (const QStringList& assignments : cases) {
            SCOPED_TRACE(std::string(f.file) + " " + assignments.join(' ').toStdString());
            const QString path = test::copy_player_fixture(QString::fromLatin1(f.file),
                                                           QStringLiteral("Tempo – Тональность: \"8A\" 128.mp3"));
            ASSERT_EQ(read_tags(path).value("bpm"), f.bpm);
            ASSERT_EQ(read_tags(path).value("key"), f.key);
            const QList<test::RawFrame> raw_before = test::raw_tag(path).with_id("TXXX");
            const QStringList stand_ins_before = taglib_stand_ins(path);
            ASSERT_FALSE(stand_ins_before.isEmpty());

            TagRecord expected{{"bpm", f.bpm}, {"key", f.key}};
            for (const QString& a : assignments)
                expected.insert(a.section('=', 0, 0), a.section('=', 1).trimmed());
            const auto r = test::run_cli(QStringList{"tags", "set", path} + assignments);
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();

            const TagRecord after = read_tags(path);
            EXPECT_EQ(after.value("bpm"), expected.value("bpm"));
            EXPECT_EQ(after.value("key"), expected.value("key"));
            // A field that changed took its stand-ins with it; one that did
            // not left them byte for byte.
            const bool bpm_changed = expected.value("bpm") != f.bpm;
            const bool key_changed = expected.value("key") != f.key;
            QStringList stand_ins_left;
            for (const QString& s : stand_ins_before) {
                const bool bpm = s.section('=', 0, 0).toUpper() == "BPM";
                if (bpm ? !bpm_changed : !key_changed)
                    stand_ins_left << s;
            }
            EXPECT_EQ(taglib_stand_ins(path), stand_ins_left);
            const auto view = test::mutagen_view(path);
            ASSERT_TRUE(view);
            EXPECT_EQ(mutagen_stand_ins(*view), stand_ins_left);
            // A version-3 file's frames that stay are its own bytes.
            if (test::raw_tag(path).major == 3 && !QByteArray(f.file).contains("v24")) {
                QList<QByteArray> raw_left;
                for (const test::RawFrame& frame : raw_before) {
                    const bool bpm = raw_description(frame.body).toUpper() == "BPM";
                    if (bpm ? !bpm_changed : !key_changed)
                        raw_left << frame.body;
                }
                QList<QByteArray> raw_after;
                for (const test::RawFrame& frame : test::raw_tag(path).with_id("TXXX"))
                    raw_after << frame.body;
                EXPECT_EQ(raw_after, raw_left);
            }
            // The standard frames say the same as the record.
            EXPECT_EQ(test::mutagen_frame_text(*view, "TBPM"),
                      expected.value("bpm").isEmpty() ? QStringList() : QStringList{expected.value("bpm")});
            EXPECT_EQ(taglib_text(path, "TKEY"), expected.value("key"));
        }
    }
}
