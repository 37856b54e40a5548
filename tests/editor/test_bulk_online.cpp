// Tag all and cover all over a list of real files against a local stand-in
// for MusicBrainz and the Cover Art Archive: the lines, the summaries, what
// the files hold afterwards and where the pauses fall.
#include "editor/logic/bulk_online.h"
#include "i18n/catalogue.h"
#include "support/audio_fixtures.h"
#include "support/bulk_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QFileInfo>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::cover_bytes;
using test::FakeMusicServices;

// What the window's log shows for a run, without the countdown.
struct Logged {
    QString text;
    int pauses = 0;
};

Logged run(const QStringList& files, bool tag_all)
{
    Logged logged;
    BulkRun r;
    r.step = tag_all ? tag_all_file : cover_all_file;
    if (tag_all)
        r.started = [&](int i, int n, const QString& path) { logged.text += tag_all_counter(i, n, path); };
    r.finished = [&](int, int, const QString&, const BulkStep& step) { logged.text += step.line; };
    r.pause = [&](int ms) {
        EXPECT_EQ(ms, 1100);
        ++logged.pauses;
    };
    const BulkTally tally = run_bulk(files, OnlineSource::MusicBrainz, r);
    logged.text += tag_all ? tag_all_summary(tally) : cover_all_summary(tally);
    return logged;
}

QString cover_exists(const QString& name)
{
    return _(QStringLiteral("log_cover_exists"), {{QStringLiteral("name"), name}});
}

TEST(BulkOnline, TagAllTagsTwoFilesAndSkipsOneWithoutMatchPausingBetweenFiles)
{
    FakeMusicServices services;
    services.add_recording(QStringLiteral("One More Time"), QStringLiteral("Daft Punk"), QStringLiteral("Discovery"),
                           QStringLiteral("2001-03-12"), QStringLiteral("rel-dp"));
    services.add_cover(QStringLiteral("rel-dp"), cover_bytes(QStringLiteral("dp")));
    services.add_recording(QString::fromUtf8("Déjà Vu"), QString::fromUtf8("Beyoncé"), QString(), QString(),
                           QStringLiteral("rel-none"));
    const QString dir = test::make_temp_dir(QStringLiteral("Bulk Ä"));
    const QString a = QString::fromUtf8("Daft Punk – One More Time (Club Mix).mp3");
    const QString b = QString::fromUtf8("Beyoncé: \"Déjà Vu\" 🎤.mp3");
    const QString c = QString::fromUtf8("Земфира - Хочешь.mp3");
    // The third file has no tags: its terms come from its name.
    const QStringList files{
        test::tagged_mp3(dir, a, {{"artist", "Daft Punk"}, {"title", "One More Time"}, {"bpm", "123"}}),
        test::tagged_mp3(dir, b, {{"artist", QString::fromUtf8("Beyoncé")}, {"title", QString::fromUtf8("Déjà Vu")}}),
        test::tagged_mp3(dir, c, {})};

    const Logged logged = run(files, true);

    const QString expected = QStringLiteral("[1/3] ") + a +
                             QString::fromUtf8("  ✓ Daft Punk — One More Time  (Discovery, 2001) + Cover\n") +
                             QStringLiteral("[2/3] ") + b + QString::fromUtf8("  ✓ Beyoncé — Déjà Vu\n") +
                             QStringLiteral("[3/3] ") + c + _(QStringLiteral("log_no_match")) +
                             _(QStringLiteral("log_tag_all_done"), {{QStringLiteral("ok"), 2}}) +
                             _(QStringLiteral("log_tag_all_skipped"), {{QStringLiteral("n"), 1}});
    EXPECT_EQ(logged.text, expected);
    EXPECT_EQ(logged.pauses, 2);
    EXPECT_EQ(services.searches_for(QString::fromUtf8("Хочешь")), 1);

    const TagRecord tagged = read_tags(files[0]);
    EXPECT_EQ(tagged.value("album"), "Discovery");
    EXPECT_EQ(tagged.value("date"), "2001");
    EXPECT_EQ(tagged.value("albumartist"), "Daft Punk");
    EXPECT_EQ(tagged.value("bpm"), "123") << "an empty value of the match keeps the file's";
    EXPECT_EQ(read_cover(files[0]), cover_bytes(QStringLiteral("dp")));
    EXPECT_FALSE(read_cover(files[1]).has_value()) << "a release without a front cover adds none";
    EXPECT_TRUE(read_tags(files[2]).isEmpty());
}

TEST(BulkOnline, TagAllKeepsGenreReplayGainAndCoverWhenTheCoverTimesOut)
{
    FakeMusicServices services;
    services.add_recording(QStringLiteral("Strobe"), QStringLiteral("deadmau5"), QStringLiteral("For Lack"),
                           QStringLiteral("2009"), QStringLiteral("rel-slow"));
    // Past the Cover Art Archive's hard limit of 8 s.
    services.add_cover(QStringLiteral("rel-slow"), cover_bytes(QStringLiteral("late")), 9000);
    const QString dir = test::make_temp_dir(QStringLiteral("Timeout"));
    const TagRecord before{{"artist", "deadmau5"},   {"title", "Strobe"},         {"genre", "Progressive House"},
                           {"rg_gain", "-6.20 dB"}, {"rg_peak", "0.988553"}, {"publisher", "mau5trap"}};
    const QString file = test::tagged_mp3(dir, QStringLiteral("deadmau5 - Strobe.mp3"), before,
                                          cover_bytes(QStringLiteral("own")));

    const BulkStep step = tag_all_file(file, OnlineSource::MusicBrainz);

    EXPECT_EQ(step.kind, BulkStep::Done);
    EXPECT_EQ(step.line, QString::fromUtf8("  ✓ deadmau5 — Strobe  (For Lack, 2009)\n"));
    const TagRecord after = read_tags(file);
    EXPECT_EQ(after.value("album"), "For Lack");
    for (const char* kept : {"genre", "rg_gain", "rg_peak", "publisher"})
        EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
    EXPECT_EQ(read_cover(file), cover_bytes(QStringLiteral("own")));
}

TEST(BulkOnline, FailuresBecomeLinesAndErrorsAndTheRunGoesOn)
{
    FakeMusicServices services;
    services.add_recording(QStringLiteral("Near Light"), QString::fromUtf8("Ólafur Arnalds"),
                           QStringLiteral("Living Room Songs"), QStringLiteral("2011"), QStringLiteral("rel-ol"));
    services.add_cover(QStringLiteral("rel-ol"), cover_bytes(QStringLiteral("ol")));
    services.fail_search(QStringLiteral("Down"));
    const QString dir = test::make_temp_dir(QStringLiteral("Fehler"));
    const QString flac = dir + QString::fromUtf8("/Ólafur Arnalds - Near Light.flac");
    test::write_sound(flac, test::sine(0.2, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QString down = test::tagged_mp3(dir, QStringLiteral("Kid's \"Down\".mp3"),
                                          {{"artist", "Kid"}, {"title", "Down"}});

    const Logged tagged = run({flac, down}, true);
    EXPECT_TRUE(tagged.text.startsWith(QString::fromUtf8("[1/2] Ólafur Arnalds - Near Light.flac  ✗ ") +
                                       UNSUPPORTED_TEXT + QLatin1Char('\n')))
        << tagged.text.toStdString();
    EXPECT_TRUE(tagged.text.contains(QString::fromUtf8("[2/2] Kid's \"Down\".mp3  ✗ MusicBrainz nicht erreichbar: ")));
    EXPECT_TRUE(tagged.text.endsWith(_(QStringLiteral("log_tag_all_done"), {{QStringLiteral("ok"), 0}}) +
                                     _(QStringLiteral("log_errors"), {{QStringLiteral("n"), 2}})));
    EXPECT_EQ(tagged.pauses, 1) << "a failed file is followed by the pause as well";
    EXPECT_EQ(services.searches_for(QStringLiteral("Near Light")), 1) << "the FLAC is searched before the write fails";

    const Logged covers = run({flac, down}, false);
    EXPECT_TRUE(covers.text.contains(QString::fromUtf8("  ✗ Ólafur Arnalds - Near Light.flac: ") + UNSUPPORTED_TEXT +
                                     QLatin1Char('\n')));
    EXPECT_TRUE(covers.text.contains(QString::fromUtf8("  ✗ Kid's \"Down\".mp3: MusicBrainz nicht erreichbar: ")));
    EXPECT_TRUE(covers.text.endsWith(_(QStringLiteral("log_cover_all_done"),
                                       {{QStringLiteral("found"), 0}, {QStringLiteral("skipped"), 0}}) +
                                     _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), 2}}) + "\n"));
}

TEST(BulkOnline, CoverAllSkipsFilesWithCoversWithoutARequestOrPause)
{
    FakeMusicServices services;
    services.add_recording(QStringLiteral("Losing It"), QStringLiteral("FISHER"), QStringLiteral("Losing It"),
                           QStringLiteral("2018"), QStringLiteral("rel-fi"));
    services.add_cover(QStringLiteral("rel-fi"), cover_bytes(QStringLiteral("fi")));
    const QString dir = test::make_temp_dir(QStringLiteral("Cover"));
    const TagRecord fisher{{"artist", "FISHER"}, {"title", "Losing It"}, {"rg_gain", "-7.10 dB"}};
    const QStringList files{
        test::tagged_mp3(dir, QString::fromUtf8("Peggy Gou – Starry Night.mp3"), {{"title", "Starry Night"}},
                         cover_bytes(QStringLiteral("pg"))),
        test::tagged_mp3(dir, QStringLiteral("FISHER - Losing It.mp3"), fisher),
        test::tagged_mp3(dir, QString::fromUtf8("Sóley: Pretty Face.mp3"), {{"title", "Pretty Face"}},
                         cover_bytes(QStringLiteral("so"))),
        test::tagged_mp3(dir, QStringLiteral("Unknown - Nothing.mp3"), {{"title", "Nothing"}})};

    const Logged logged = run(files, false);

    const QString expected = cover_exists(QString::fromUtf8("Peggy Gou – Starry Night.mp3")) +
                             QString::fromUtf8("  ✓ FISHER - Losing It.mp3\n") +
                             cover_exists(QString::fromUtf8("Sóley: Pretty Face.mp3")) +
                             _(QStringLiteral("log_cover_not_found"), {{QStringLiteral("name"), "Unknown - Nothing.mp3"}}) +
                             _(QStringLiteral("log_cover_all_done"),
                               {{QStringLiteral("found"), 1}, {QStringLiteral("skipped"), 3}}) +
                             QLatin1Char('\n');
    EXPECT_EQ(logged.text, expected);
    EXPECT_EQ(logged.pauses, 1) << "only after the one looked-up file that is not the last";
    EXPECT_EQ(services.searches(), 2);
    EXPECT_EQ(read_cover(files[1]), cover_bytes(QStringLiteral("fi")));
    EXPECT_EQ(read_tags(files[1]), fisher) << "cover all changes no tag";
    EXPECT_EQ(read_cover(files[0]), cover_bytes(QStringLiteral("pg")));
}

TEST(BulkOnline, SourcesByNameAndSearchTermsFromTheFileName)
{
    EXPECT_EQ(online_source(QStringLiteral("Discogs")), OnlineSource::Discogs);
    EXPECT_EQ(online_source(QStringLiteral("spotify")), OnlineSource::Spotify);
    EXPECT_EQ(online_source(QStringLiteral("MusicBrainz")), OnlineSource::MusicBrainz);
    EXPECT_FALSE(online_source(QStringLiteral("AcoustID")).has_value());

    const QString path = QString::fromUtf8("/x/Róisín Murphy - Overpowered.mp3");
    const SearchTerms from_name = search_terms(path, {{"artist", "  "}, {"genre", "Disco"}});
    EXPECT_EQ(from_name.artist, QString::fromUtf8("Róisín Murphy"));
    EXPECT_EQ(from_name.title, QStringLiteral("Overpowered"));
    const SearchTerms from_tags = search_terms(path, {{"title", " Ramalama "}});
    EXPECT_EQ(from_tags.artist, QString());
    EXPECT_EQ(from_tags.title, QStringLiteral("Ramalama"));
}

} // namespace
} // namespace selvane
