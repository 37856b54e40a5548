// Ratings as players write them (Windows Media Player, Traktor, Winamp,
// MediaMonkey under this program's owner): a rating the DJ changes reaches
// every player's POPM in the bytes that player reads back as the same stars;
// an unchanged one leaves every POPM as it was and adds none.

#include "player_files.h"
#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include <gtest/gtest.h>

using namespace selvane;
using test::SeenRating;

namespace {

// The byte each player writes for 0 to 5 stars: Traktor and this program
// 51 per star, the others as Windows Media Player does.
int player_byte(const QString& email, int stars)
{
    static const int by_ranges[] = {0, 1, 64, 128, 196, 255};
    const bool steps_of_51 = email == "traktor@native-instruments.de" || email == "no@email";
    return steps_of_51 ? stars * 51 : by_ranges[stars];
}

// The stars each player shows for a byte: Windows Media Player, MusicBee,
// Winamp and MediaMonkey by their ranges, Traktor and this program by
// 51-wide steps.
int player_stars(const QString& email, int byte)
{
    if (byte == 0)
        return 0;
    if (email == "traktor@native-instruments.de" || email == "no@email")
        return (byte + 50) / 51;
    return byte < 32 ? 1 : byte < 96 ? 2 : byte < 160 ? 3 : byte < 224 ? 4 : 5;
}

QStringList emails(const QList<SeenRating>& ratings)
{
    QStringList out;
    for (const SeenRating& r : ratings)
        out << r.email;
    return out;
}

} // namespace

TEST(PlayersRatings, AChangedRatingReachesEveryPlayersFrame)
{
    struct Fixture {
        const char* file;
        const char* name;
    };
    const Fixture fixtures[] = {
        {"players_ratings_v23.mp3", "Звезды – «Four» ★★★★.mp3"},
        {"players_ratings_v24.mp3", "Café Ünï: 4 Stars 🎧.mp3"},
        {"players_ratings.wav", "Ärger – Live 'Rating'.wav"},
        {"players_ratings_mediamonkey.mp3", "Monkey — MediaMonkey.mp3"},
    };
    struct Case {
        QString assignment; // as the DJ types it
        int stars;          // what every player shows after the save; -1: unchanged
    };
    const Case cases[] = {{"title=Neu – Ж", -1}, {"rating=2", 2}, {"rating=5", 5}, {"rating= 1,0 ", 1}, {"rating=", 0}};
    for (const Fixture& f : fixtures) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.file) + " " + c.assignment.toStdString());
            const QString path = test::copy_player_fixture(QString::fromLatin1(f.file), QString::fromUtf8(f.name));
            const QList<SeenRating> before = test::taglib_ratings(path);
            const QList<test::RawFrame> raw_before = test::raw_tag(path).with_id("POPM");
            ASSERT_EQ(read_tags(path).value("rating"), "4");
            ASSERT_GE(before.size(), 2);

            const auto r = test::run_cli({"tags", "set", path, c.assignment});
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();

            const QList<SeenRating> taglib = test::taglib_ratings(path);
            const auto mutagen = test::mutagen_view(path);
            ASSERT_TRUE(mutagen);
            const QList<SeenRating> seen_by_mutagen = test::mutagen_ratings(*mutagen);
            // No frame added or lost, the owners in their order, and both
            // readers see the same frames.
            EXPECT_EQ(emails(taglib), emails(before));
            EXPECT_EQ(seen_by_mutagen, taglib);
            const QList<test::RawFrame> raw_after = test::raw_tag(path).with_id("POPM");
            ASSERT_EQ(raw_after.size(), raw_before.size());
            for (qsizetype i = 0; i < taglib.size(); ++i) {
                const SeenRating& was = before[i];
                const SeenRating& now = taglib[i];
                EXPECT_EQ(now.count, was.count) << now.email.toStdString();
                if (c.stars < 0) {
                    // Another field changed: each POPM byte for byte.
                    EXPECT_EQ(raw_after[i].body, raw_before[i].body) << now.email.toStdString();
                    continue;
                }
                EXPECT_EQ(now.rating, player_byte(now.email, c.stars)) << now.email.toStdString();
                EXPECT_EQ(player_stars(now.email, now.rating), c.stars) << now.email.toStdString();
                // Only the rating byte changed: owner and counter bytes stay.
                const qsizetype at = raw_before[i].body.indexOf('\0') + 1;
                QByteArray expected = raw_before[i].body;
                expected[at] = char(now.rating);
                EXPECT_EQ(raw_after[i].body, expected) << now.email.toStdString();
            }
            const QString stars = c.stars < 0 ? QStringLiteral("4") : c.stars ? QString::number(c.stars) : QString();
            EXPECT_EQ(read_tags(path).value("rating"), stars);
            // The same save again finds nothing to change.
            const QByteArray saved = test::read_file(path);
            ASSERT_EQ(test::run_cli({"tags", "set", path, c.assignment}).exit_code, 0);
            EXPECT_EQ(test::read_file(path), saved);
        }
    }
}

TEST(PlayersRatings, FramesTheFixturesDoNotShow)
{
    using test::bytes;
    using test::id3_frame;
    using test::id3_tag;
    const auto save = [](const QByteArray& old_tag, const QString& rating) {
        TagRecord record = _read_id3v2(old_tag);
        record.insert("rating", rating);
        return _build_id3v2(record, std::nullopt, _carry_frames(old_tag));
    };
    const QByteArray title = id3_frame("TIT2", bytes("\x00T"));
    struct Case {
        const char* what;
        QByteArray frames;
        QString rating;
        QByteArray expected; // the POPM frames of the saved tag
    };
    const Case cases[] = {
        // A frame that ends after its owner gets the byte; its size grows.
        {"no rating byte", id3_frame("POPM", bytes("Banshee\x00")), "3", id3_frame("POPM", bytes("Banshee\x00\x80"))},
        // A counter of more than four bytes stays whole.
        {"long counter", id3_frame("POPM", bytes("x@y\x00\x40\x01\x02\x03\x04\x05")), "5",
         id3_frame("POPM", bytes("x@y\x00\xFF\x01\x02\x03\x04\x05"))},
        // No POPM at all: this program's own, 51 per star.
        {"none yet", {}, "3", id3_frame("POPM", bytes("no@email\x00\x99\x00\x00\x00\x00"))},
        // This program's own frame alone, emptied: kept with 0, which reads
        // as no rating, its counter intact.
        {"own emptied", id3_frame("POPM", bytes("no@email\x00\x33\x00\x00\x00\x09")), "",
         id3_frame("POPM", bytes("no@email\x00\x00\x00\x00\x00\x09"))},
        // A compressed frame cannot be read, so it is neither the rating nor
        // changed; this program's frame says the new one.
        {"compressed other", id3_frame("POPM", bytes("\x00\x00\x00\x05xyzab")).replace(9, 1, "\x80"), "2",
         id3_frame("POPM", bytes("no@email\x00\x66\x00\x00\x00\x00")) +
             id3_frame("POPM", bytes("\x00\x00\x00\x05xyzab")).replace(9, 1, "\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray saved = save(id3_tag(3, title + c.frames), c.rating);
        const qsizetype first = saved.indexOf("POPM");
        EXPECT_EQ(first < 0 ? QByteArray() : saved.mid(first), c.expected);
        EXPECT_EQ(_read_id3v2(saved).value("rating"), c.rating);
    }
}
