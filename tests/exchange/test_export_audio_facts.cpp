// What the DJ collections are told of an MP3's audio: the bit rate of a CBR
// file as its frames give it (Rekordbox BitRate, Traktor INFO BITRATE), the
// playing time of a file cut short as its frames give it (TotalTime,
// PLAYTIME, the M3U's #EXTINF), not what its Xing header still counts.

#include "exchange/dj_exports.h"
#include "support/tags_mp3_fixtures.h"
#include "support/test_support.h"
#include "xml_read.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace selvane;

TEST(ExportAudioFacts, CollectionsGetTheFramesRateAndTime)
{
    if (!test::have_ffprobe())
        GTEST_SKIP() << "no ffprobe to compare with";
    const auto [cbr, cut, vbr] = test::make_mp3_crate(test::make_temp_dir(QStringLiteral("export-facts")), 48000, 44100);
    const auto cut_probe = test::ffprobe_mp3(cut);
    const auto vbr_probe = test::ffprobe_mp3(vbr);
    ASSERT_TRUE(cut_probe && vbr_probe);

    struct Case {
        QString path;
        int kbps;
        int sample_rate;
        long long seconds;
    };
    const Case cases[] = {
        {cbr, 320, 44100, 10},
        // 23.7 s of audio behind a header that counts 60 s.
        {cut, 320, 48000, static_cast<long long>(std::floor(cut_probe->counted_seconds))},
        {vbr, int(std::lround(vbr_probe->packet_kbps)), 44100, 60},
    };
    ASSERT_EQ(cases[1].seconds, 23);
    const QStringList files{cbr, cut, vbr};
    const TagSource no_tags = [](const QString&) { return TagRecord(); };

    QString error;
    const auto tracks = test::named(test::read_xml(rekordbox_xml(files, no_tags), &error), QStringLiteral("TRACK"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(tracks.size(), 3 + 3); // the collection's and the playlist's
    for (qsizetype i = 0; i < 3; ++i) {
        const auto& a = tracks[i].attributes;
        EXPECT_EQ(a.value(QStringLiteral("BitRate")), QString::number(cases[i].kbps)) << i;
        EXPECT_EQ(a.value(QStringLiteral("SampleRate")), QString::number(cases[i].sample_rate)) << i;
        EXPECT_EQ(a.value(QStringLiteral("TotalTime")), QString::number(cases[i].seconds)) << i;
    }

    QByteArray nml;
    ASSERT_TRUE(traktor_nml(files, no_tags, &nml, &error)) << error.toStdString();
    const auto infos = test::named(test::read_xml(nml, &error), QStringLiteral("INFO"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(infos.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        const auto& a = infos[i].attributes;
        EXPECT_EQ(a.value(QStringLiteral("BITRATE")), QString::number(cases[i].kbps * 1000)) << i;
        EXPECT_EQ(a.value(QStringLiteral("PLAYTIME")), QString::number(cases[i].seconds)) << i;
    }

    const QStringList m3u = QString::fromUtf8(serato_m3u(files, no_tags)).split(QLatin1Char('\n'));
    ASSERT_EQ(m3u.size(), 7);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_TRUE(m3u[1 + 2 * i].startsWith(QStringLiteral("#EXTINF:%1,").arg(cases[i].seconds))) << m3u[1 + 2 * i].toStdString();
}
