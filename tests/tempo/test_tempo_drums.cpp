#include "audio/tempo_key.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace selvane;
using selvane::test::DrumTrack;

namespace {

// Names as they sit in a DJ's crate.
QString crate_name(int i, double bpm)
{
    static const char* const stems[] = {
        "Kick & Snare – Ночной клуб",
        "Café del Mar: \"Warm-up\"",
        "Ólafur's Edit 🎧",
        "Дискотека 'Ёлка' (Extended Mix)",
    };
    return QString::fromUtf8(stems[i % 4]) + QStringLiteral(" %1 BPM.wav").arg(bpm);
}

} // namespace

// Generated drum files at house and techno tempos. A beat there lasts a
// fraction of onset values (40.37 at 128 BPM), and with a snare on two and
// four the autocorrelation peaks at two beats: the tempo must come back whole,
// neither halved nor one BPM off.
TEST(TempoDrums, TracksComeOutAtTheirTempo)
{
    struct Case {
        double bpm;
        bool backbeat;
        int rate;
    };
    const Case cases[] = {
        {122, true, 44100}, {124, true, 44100}, {125, true, 48000}, {126, true, 44100}, {128, true, 44100},
        {130, true, 22050}, {132, true, 44100}, {135, true, 44100}, {138, true, 48000}, {140, true, 44100},
        {145, true, 44100}, {150, true, 44100},
        // Kick only: the peak is the beat itself, between two whole lags.
        {124, false, 44100}, {125, false, 44100}, {130, false, 44100},
    };
    const QString dir = selvane::test::make_temp_dir(QStringLiteral("tempo-drums"));
    int i = 0;
    for (const Case& c : cases) {
        DrumTrack track;
        track.bpm = c.bpm;
        track.backbeat = c.backbeat;
        track.rate = c.rate;
        const QString path = dir + QLatin1Char('/') + (c.backbeat ? QString() : QStringLiteral("kick ")) +
                             crate_name(i++, c.bpm);
        selvane::test::write_audio(path, selvane::test::drum_frames(track), track.channels, track.rate,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(_detect_bpm(path), QString::number(c.bpm)) << path.toStdString();
    }
}

// Drum & bass at 172 and 174 BPM: the autocorrelation peaks at two beats, 86
// and 87 BPM, which the default range keeps; the 88-175 range doubles them
// back to the tempo DJs count. The 100-200 range does the same.
TEST(TempoDrums, DrumAndBassFollowsTheChosenRange)
{
    const QString dir = selvane::test::make_temp_dir(QStringLiteral("tempo-dnb"));
    const struct {
        double bpm;
        const char* name;
    } tracks[] = {{172, "Ночной Amen – \"Rollers\" 172.wav"}, {174, "Liquid: Café 🎧 174.wav"}};
    for (const auto& t : tracks) {
        DrumTrack track;
        track.bpm = t.bpm;
        track.two_step = true;
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(t.name);
        selvane::test::write_audio(path, selvane::test::drum_frames(track), track.channels, track.rate,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(_detect_bpm(path), QString::number(t.bpm / 2)) << t.name;
        EXPECT_EQ(_detect_bpm(path, 90.0, {88, 175}), QString::number(t.bpm)) << t.name;
        EXPECT_EQ(_detect_bpm(path, 90.0, {100, 200}), QString::number(t.bpm)) << t.name;
        EXPECT_EQ(detect_bpm_and_key(path, 90.0, {88, 175}).bpm, QString::number(t.bpm)) << t.name;
    }
}
