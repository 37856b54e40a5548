#include "audio/tempo_key.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace selvane;

namespace {

// An onset envelope of unit pulses every `period` values, plus pulses of
// `sub_amp` every `sub_period` values: the second train puts autocorrelation
// at the octave candidate's lag without moving the peak.
std::vector<double> pulses(std::size_t length, std::size_t period, std::size_t sub_period = 0, double sub_amp = 0.0)
{
    std::vector<double> e(length, 0.0);
    for (std::size_t t = 0; t < length; t += period)
        e[t] += 1.0;
    if (sub_period > 0) {
        for (std::size_t t = 0; t < length; t += sub_period)
            e[t] += sub_amp;
    }
    return e;
}

} // namespace

TEST(Tempo, RoundsHalfToEven)
{
    const std::pair<double, double> cases[] = {
        {37.5, 38}, {36.5, 36}, {32.5, 32}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(round_half_even(in), out) << in;
}

// The rows of the octave-correction table: the peak lag, whether the octave
// candidate's autocorrelation reaches 0.9 of the peak's, and the result.
TEST(Tempo, OctaveCorrectionFollowsTheTable)
{
    struct Row {
        const char* what;
        std::vector<double> envelope;
        const char* tempo;
    };
    const Row rows[] = {
        // Long trains: the lag twice the peak's is nearly as strong, so halving wins.
        {"lag 26, halved (candidate lag 52)", pulses(3000, 26), "99"},
        {"lag 26, lag 52 too weak", pulses(60, 26), "199"},
        {"lag 32, halved (candidate lag 64)", pulses(3000, 32), "81"},
        {"lag 32, lag 64 too weak", pulses(70, 32), "161"},
        {"lag 43, no candidate in 80..160", pulses(3000, 43), "120"},
        // Candidate lag 32.5 must round to 32 (ties to even), where the sub
        // train sits; rounding up to 33 would reject it.
        {"lag 65, doubled (candidate lag 32)", pulses(6000, 65, 32, 0.69), "159"},
        {"lag 65, nothing at lag 32", pulses(6000, 65), "80"},
        {"lag 75, doubled (candidate lag 38 from 37.5)", pulses(6000, 75, 38, 0.69), "138"},
        {"lag 75, nothing at lag 38", pulses(6000, 75), "69"},
        {"lag 86, doubled (candidate lag 43)", pulses(6000, 86, 43, 3.0), "120"},
        {"lag 86, nothing at lag 43", pulses(6000, 86), "60"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tempo_from_onsets(r.envelope), QString::fromUtf8(r.tempo)) << r.what;
}

TEST(Tempo, EqualPeaksGoToTheSmallestLag)
{
    // Onsets at 0, 30 and 70: lags 30, 40 and 70 each correlate once. Lag 30
    // (172.27 BPM, its half at lag 60 is empty) must win over lag 70
    // (73.83 BPM).
    std::vector<double> e(100, 0.0);
    e[0] = e[30] = e[70] = 1.0;
    EXPECT_EQ(tempo_from_onsets(e), QStringLiteral("172"));
}

TEST(Tempo, EnvelopeShorterThanTheLagRangeGivesNoTempo)
{
    EXPECT_EQ(tempo_from_onsets(pulses(27, 26)), QString());
    EXPECT_EQ(tempo_from_onsets(std::vector<double>{}), QString());
    // 28 values: lags 26 and 27 exist, so there is a tempo.
    EXPECT_EQ(tempo_from_onsets(pulses(28, 26)), QStringLiteral("199"));
}

TEST(Tempo, NoOnsetEnergyGivesNoTempo)
{
    EXPECT_EQ(tempo_from_onsets(std::vector<double>(5000, 0.0)), QString());
    // A single onset correlates with nothing at any lag of the range.
    std::vector<double> one(5000, 0.0);
    one[100] = 3.0;
    EXPECT_EQ(tempo_from_onsets(one), QString());
    EXPECT_EQ(tempo_of_signal(std::vector<float>(22050 * 3, 0.0f)), QString());
}
