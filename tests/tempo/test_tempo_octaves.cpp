#include "audio/tempo_key.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace selvane;

namespace {

// An onset envelope of unit pulses every `period` values.
std::vector<double> pulses(std::size_t length, std::size_t period)
{
    std::vector<double> e(length, 0.0);
    for (std::size_t t = 0; t < length; t += period)
        e[t] += 1.0;
    return e;
}

// Onsets every `period` values, where the period need not be whole: each one a
// triangle 1.5 values wide on either side of its exact time, as an onset
// between two analysis frames shows in both.
std::vector<double> beats_between_frames(std::size_t length, double period)
{
    std::vector<double> e(length, 0.0);
    for (double at = 0.0; at + 2.0 < double(length); at += period) {
        for (auto t = std::size_t(std::max(0.0, std::floor(at) - 1.0)); t <= std::size_t(at) + 2; ++t)
            e[t] += std::max(0.0, 1.0 - std::abs(double(t) - at) / 1.5);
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

// The rows of the octave-correction table, each with its candidate's lag
// strong (a long train, where the lag twice the peak's nearly matches it) and
// weak (a short train, or nothing at all at half the peak's lag): the fold no
// longer asks how strong the candidate is, so every row gives its
// "if accepted" result.
TEST(Tempo, OctaveCorrectionFollowsTheTable)
{
    struct Row {
        const char* what;
        std::vector<double> envelope;
        const char* tempo;
    };
    const Row rows[] = {
        {"lag 26, halved (candidate lag 52 strong)", pulses(3000, 26), "99"},
        {"lag 26, halved (candidate lag 52 weak)", pulses(60, 26), "99"},
        {"lag 32, halved (candidate lag 64 strong)", pulses(3000, 32), "81"},
        {"lag 32, halved (candidate lag 64 weak)", pulses(70, 32), "81"},
        {"lag 33, 156.61 stays", pulses(3000, 33), "157"},
        {"lag 43, no candidate in 80..160", pulses(3000, 43), "120"},
        {"lag 64, 80.75 stays", pulses(3000, 64), "81"},
        {"lag 65, 79.51 shows as 80 and stays (nothing at lag 32)", pulses(6000, 65), "80"},
        {"lag 66, doubled (nothing at lag 33)", pulses(6000, 66), "157"},
        {"lag 75, doubled (nothing at lag 38)", pulses(6000, 75), "138"},
        {"lag 86, doubled (nothing at lag 43)", pulses(6000, 86), "120"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tempo_from_onsets(r.envelope), QString::fromUtf8(r.tempo)) << r.what;
}

TEST(Tempo, OctaveFoldKeepsEightyToOneHundredSixty)
{
    const std::pair<double, double> cases[] = {
        {79.49, 158.98}, {80.0, 80.0}, {120.0, 120.0}, {160.0, 160.0}, {160.51, 80.255},
        // What shows as a bound is inside: 79.99 shows as 80, 160.02 as 160.
        {79.99, 79.99}, {79.5, 79.5}, {160.02, 160.02}, {160.5, 160.5},
        // Once only, even where once is not enough.
        {39.0, 78.0}, {330.0, 165.0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(fold_octave(in), out) << in;
}

TEST(Tempo, OctaveFoldIntoEachOfferedRange)
{
    struct Case {
        TempoRange range;
        double in, out;
    };
    const Case cases[] = {
        {{70, 140}, 69.4, 138.8},   {{70, 140}, 140.0, 140.0}, {{70, 140}, 150.0, 75.0},  {{70, 140}, 86.0, 86.0},
        {{70, 140}, 69.9, 69.9},    {{100, 200}, 99.9, 99.9},  {{100, 200}, 200.4, 200.4},
        {{88, 175}, 86.0, 172.0},   {{88, 175}, 87.0, 174.0},  {{88, 175}, 175.0, 175.0}, {{88, 175}, 180.0, 90.0},
        {{100, 200}, 99.0, 198.0},  {{100, 200}, 199.0, 199.0}, {{100, 200}, 60.0, 120.0},
        // The range is not a whole octave: 87.8 shows as 88, inside, where
        // doubled it would show as 176, outside. Where the tempo shows outside,
        // the fold goes ahead, as 79.4 becomes 158.8 in 80-160.
        {{88, 175}, 87.8, 87.8},    {{88, 175}, 175.4, 175.4}, {{88, 175}, 175.6, 87.8},  {{88, 175}, 87.4, 174.8},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(fold_octave(c.in, c.range), c.out) << c.range.text().toStdString() << " " << c.in;
    // An envelope whose peak is two drum & bass beats (86.13 BPM at lag 60).
    EXPECT_EQ(tempo_from_onsets(pulses(6000, 60)), QStringLiteral("86"));
    EXPECT_EQ(tempo_from_onsets(pulses(6000, 60), {88, 175}), QStringLiteral("172"));
    EXPECT_EQ(tempo_from_onsets(pulses(6000, 60), {70, 140}), QStringLiteral("86"));
}

TEST(Tempo, RangesByTheirText)
{
    const std::pair<const char*, std::optional<TempoRange>> cases[] = {
        {"80-160", TempoRange{80, 160}}, {"88-175", TempoRange{88, 175}}, {"100 - 200", TempoRange{100, 200}},
        {"70–140", TempoRange{70, 140}}, {"88-176", std::nullopt},         {"60-120", std::nullopt},
        {"88", std::nullopt},            {"", std::nullopt},               {"88-175-200", std::nullopt},
    };
    for (const auto& [text, range] : cases)
        EXPECT_EQ(tempo_range_from_text(QString::fromUtf8(text)), range) << text;
    EXPECT_EQ(TEMPO_RANGES.front(), TempoRange{});
    EXPECT_EQ(TempoRange{}.text(), QStringLiteral("80-160"));
    for (const TempoRange& r : TEMPO_RANGES)
        EXPECT_EQ(tempo_range_from_text(r.text()), r);
}

TEST(Tempo, ParabolaThroughThePeakAndItsNeighbours)
{
    struct Case {
        double before, at, after, offset;
    };
    const Case cases[] = {
        {1.0, 2.0, 1.0, 0.0},          // symmetric
        {1.5, 2.0, 1.0, -1.0 / 6.0},   // leans towards the lower lag
        {1.0, 2.0, 1.5, 1.0 / 6.0},    // and towards the higher one
        {0.0, 1.0, 1.0, 0.5},          // two equal tops: halfway
        {1.0, 1.0, 1.0, 0.0},          // flat: the whole peak
        {2.0, 1.0, 2.0, 0.0},          // bends upwards: the whole peak
        {3.0, 2.0, 1.0, 0.0},          // a straight line: the whole peak
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parabolic_peak_offset(c.before, c.at, c.after), c.offset)
            << c.before << " " << c.at << " " << c.after;
}

// A beat of 128 BPM lasts 40.37 onset values; the whole lags 40 and 41 give
// 129 and 126. Only the refined lag gives the tempo back, also where the peak
// falls on two beats and the result is doubled.
TEST(Tempo, BeatsBetweenWholeLagsComeOutExact)
{
    for (int bpm : {90, 100, 124, 125, 128, 130, 135, 150}) {
        const double period = 60.0 * 22050.0 / 256.0 / bpm;
        EXPECT_EQ(tempo_from_onsets(beats_between_frames(3000, period)), QString::number(bpm)) << bpm;
    }
}

// At either end of the lag range the autocorrelation may still climb: its
// top is followed past the end for a few lags, and where it climbs on the end
// is taken whole, never a parabola through a rising slope.
TEST(Tempo, PeakPastTheEndOfTheLagRangeIsFollowedToItsTop)
{
    // Beats every 87 values (59.40 BPM, doubled 118.79): the autocorrelation
    // still climbs at lag 86 and tops at 87. A parabola through lags 85..87
    // would put its top near lag 255 (81 BPM).
    EXPECT_EQ(tempo_from_onsets(beats_between_frames(3000, 87.0)), QStringLiteral("119"));
    // Broad onsets every 93 values: the autocorrelation climbs on past lag
    // 90, so lag 86 is taken whole (60.09 BPM, doubled).
    std::vector<double> broad(3000, 0.0);
    for (std::size_t t = 0; t < broad.size(); ++t) {
        const double from_beat = std::abs(double(t % 93) - (t % 93 > 46 ? 93.0 : 0.0));
        broad[t] = std::max(0.0, 1.0 - from_beat / 8.0);
    }
    EXPECT_EQ(tempo_from_onsets(broad), QStringLiteral("120"));
    // Lag 86 is the last onset value: there is no lag 87 at all.
    EXPECT_EQ(tempo_from_onsets(pulses(87, 86)), QStringLiteral("120"));
    // At the other end: beats every 25.5 values (202.67 BPM) top past lag 26.
    EXPECT_EQ(tempo_from_onsets(beats_between_frames(3000, 25.5)), QStringLiteral("101"));
}

TEST(Tempo, EqualPeaksGoToTheSmallestLag)
{
    // Onsets at 0, 30 and 70: lags 30, 40 and 70 each correlate once. Lag 30
    // (172.27 BPM, halved: 86) must win over lag 40 (129) and lag 70
    // (73.83 BPM, doubled: 148).
    std::vector<double> e(100, 0.0);
    e[0] = e[30] = e[70] = 1.0;
    EXPECT_EQ(tempo_from_onsets(e), QStringLiteral("86"));
}

TEST(Tempo, EnvelopeShorterThanTheLagRangeGivesNoTempo)
{
    EXPECT_EQ(tempo_from_onsets(pulses(27, 26)), QString());
    EXPECT_EQ(tempo_from_onsets(std::vector<double>{}), QString());
    // 28 values: lags 26 and 27 exist, so there is a tempo (198.77, halved).
    EXPECT_EQ(tempo_from_onsets(pulses(28, 26)), QStringLiteral("99"));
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
