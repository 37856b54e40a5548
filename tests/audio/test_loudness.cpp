#include "audio/loudness.h"

#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

using namespace selvane;

namespace {

double measure(const SampleMatrix& m, int rate)
{
    LoudnessMeter meter(m.channels, rate);
    meter.add(m.samples.data(), m.frames());
    return meter.integrated();
}

SampleMatrix matrix(const test::Signal& s)
{
    return {s.channels, s.samples};
}

// A 997 Hz sine scaled to `lufs` with one spike of `peak_dbfs` in it.
SampleMatrix at_loudness(double lufs, double peak_dbfs)
{
    SampleMatrix m = matrix(test::sine(6.0, 0.1));
    for (int round = 0; round < 3; ++round) {
        m.samples[1000] = m.samples[1001] = std::pow(10.0, peak_dbfs / 20.0);
        const double scale = std::pow(10.0, (lufs - measure(m, 44100)) / 20.0);
        for (double& v : m.samples)
            v *= scale;
    }
    m.samples[1000] = m.samples[1001] = std::pow(10.0, peak_dbfs / 20.0);
    return m;
}

QStringList logged;
const LogSink collect = [](const QString& text) { logged << text; };

} // namespace

TEST(LogLines, ExactTexts)
{
    EXPECT_EQ(ok_line("b.wav", -18.24, -14.0, 4.24),
              QString::fromUtf8("  [OK] b.wav — -18.2 → -14.0 LUFS  (Gain: +4.2 dB)\n"));
    EXPECT_EQ(
        peak_limited_line("x.flac", -20.0, -14.46, -0.5),
        QString::fromUtf8("  [PEAK-LIMITED] x.flac — Input: -20.0 LUFS, Output: -14.5 LUFS  (Peak war -0.5 dBFS)\n"));
    EXPECT_EQ(norm_skip_line("s.wav"), QString::fromUtf8("  [SKIP] s.wav — Stille oder nicht messbare Lautstärke\n"));
    EXPECT_EQ(analyse_skip_line("s.wav"), QString::fromUtf8("  [SKIP] s.wav — Stille oder nicht messbar\n"));
    // Input peak -6.5, gain +6.0 would reach -0.5 above the ceiling: effective gain -1 - (-6.5) = +5.5.
    EXPECT_EQ(analyse_line("a.mp3", -20.0, std::pow(10.0, -6.5 / 20), -14.0, -1.0),
              QString::fromUtf8("  [ANALYSE] a.mp3:  -20.0 LUFS  |  Peak -6.5 dBTP  |  Gain nötig: +6.0 dB  →  "
                                "PEAK-LIMITIERT (effektiver Gain: +5.5 dB)\n"));
    EXPECT_EQ(analyse_line("a.mp3", -10.0, 0.5, -14.0, -1.0),
              QString::fromUtf8("  [ANALYSE] a.mp3:  -10.0 LUFS  |  Peak -6.0 dBTP  |  Gain nötig: -4.0 dB\n"));
    EXPECT_EQ(failure_line("w.wma", "Kodierung fehlgeschlagen"),
              QString::fromUtf8("  [FEHLER] w.wma: Kodierung fehlgeschlagen\n"));
    // A name with placeholders of its own is taken as it stands.
    EXPECT_EQ(ok_line("%2 %1.wav", -14.0, -14.0, 0.0),
              QString::fromUtf8("  [OK] %2 %1.wav — -14.0 → -14.0 LUFS  (Gain: +0.0 dB)\n"));
}

TEST(LogLines, NumbersHaveOneDecimalAndGainsASign)
{
    const std::tuple<double, const char*, const char*> cases[] = {
        // Exact ties of the binary value go to the even digit, as printf
        // rounds them; everything else to the nearest.
        {6.25, "6.2", "+6.2"},   {6.75, "6.8", "+6.8"},       {-14.25, "-14.2", "-14.2"}, {-0.25, "-0.2", "-0.2"},
        {0.35, "0.3", "+0.3"},   {-0.04, "-0.0", "-0.0"},     {0.0, "0.0", "+0.0"},       {-14.05, "-14.1", "-14.1"},
        {12.0, "12.0", "+12.0"}, {-HUGE_VAL, "-inf", "-inf"},
    };
    for (const auto& [value, level, gain] : cases) {
        EXPECT_EQ(level_text(value), QString::fromUtf8(level)) << value;
        EXPECT_EQ(gain_text(value), QString::fromUtf8(gain)) << value;
    }
}

TEST(LogLines, DecimalPointUnderADecimalCommaLocale)
{
    // QCoreApplication adopts the system locale for the C library, so a
    // German user's LC_NUMERIC is in force while files are processed.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", -21.8);
    const std::string c_library = probe;
    const QString line = ok_line(QString::fromUtf8("Лето: Café 🎧.wav"), -21.8, -14.0, 7.8);
    const QString limited = peak_limited_line(QStringLiteral("x.flac"), -20.0, -14.46, -0.5);
    std::setlocale(LC_ALL, previous.c_str());

    ASSERT_EQ(c_library, "-21,8"); // the locale really writes a comma
    EXPECT_EQ(line, QString::fromUtf8("  [OK] Лето: Café 🎧.wav — -21.8 → -14.0 LUFS  (Gain: +7.8 dB)\n"));
    EXPECT_EQ(limited, QString::fromUtf8(
                           "  [PEAK-LIMITED] x.flac — Input: -20.0 LUFS, Output: -14.5 LUFS  (Peak war -0.5 dBFS)\n"));
}

TEST(GainPlan, LimitsOnlyAboveTheCeiling)
{
    EXPECT_FALSE(plan_gain(-HUGE_VAL, 0.0, -14.0, -1.0).has_value());

    const auto free = plan_gain(-20.0, 0.25, -14.0, -1.0); // peak -12.04 + 6 = -6.04
    ASSERT_TRUE(free);
    EXPECT_FALSE(free->limited);
    EXPECT_DOUBLE_EQ(free->gain_db, 6.0);
    EXPECT_NEAR(free->peak_db, 20 * std::log10(0.25) + 6.0, 1e-12);

    const auto limited = plan_gain(-20.0, std::pow(10.0, -6.5 / 20), -14.0, -1.0);
    ASSERT_TRUE(limited);
    EXPECT_TRUE(limited->limited);
    EXPECT_NEAR(limited->peak_db, -0.5, 1e-12);
    EXPECT_NEAR(20 * std::log10(limited->gain * limited->limit_gain), 5.5, 1e-12);

    // Exactly on the ceiling is not above it.
    const auto on = plan_gain(-14.0, 1.0, -14.0, 0.0);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->peak_db, 0.0);
    EXPECT_FALSE(on->limited);
}

TEST(Meter, BlockSizeDoesNotChangeTheResultAndBadFormatsRaise)
{
    const SampleMatrix m = matrix(test::sine(5.0, 0.3, 48000, 2));
    const double whole = measure(m, 48000);
    LoudnessMeter pieces(2, 48000);
    for (std::size_t at = 0; at < m.frames(); at += 777)
        pieces.add(m.samples.data() + at * 2, std::min<std::size_t>(777, m.frames() - at));
    EXPECT_EQ(pieces.integrated(), whole);
    // BS.1770: a full-scale stereo sine near 1 kHz reads about 0 LUFS.
    EXPECT_NEAR(whole, 20 * std::log10(0.3) + 0.0, 0.2);
    EXPECT_THROW(LoudnessMeter(0, 44100), std::runtime_error);
    EXPECT_THROW(LoudnessMeter(2, 0), std::runtime_error);
}

TEST(ApplyGain, PeakLimitedExampleLandsOnTheCeiling)
{
    logged.clear();
    const auto out = _apply_lufs_gain(at_loudness(-20.0, -6.5), 44100, "x.wav", -14.0, -1.0, collect);
    ASSERT_TRUE(out);
    EXPECT_NEAR(20 * std::log10(block_peak(out->samples.data(), out->samples.size())), -1.0, 1e-9);
    const double output = measure(*out, 44100);
    EXPECT_NEAR(output, -14.5, 0.01);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0], peak_limited_line("x.wav", -20.0, output, -0.5));
    EXPECT_TRUE(logged[0].contains(QString::fromUtf8("Output: -14.5 LUFS  (Peak war -0.5 dBFS)")));
}

TEST(ApplyGain, UnlimitedReachesTheTargetAndSilenceIsSkipped)
{
    logged.clear();
    const auto out = _apply_lufs_gain(at_loudness(-23.0, -20.0), 44100, "q.wav", -16.0, -1.0, collect);
    ASSERT_TRUE(out);
    EXPECT_NEAR(measure(*out, 44100), -16.0, 1e-6);
    EXPECT_EQ(logged.value(0), QString::fromUtf8("  [OK] q.wav — -23.0 → -16.0 LUFS  (Gain: +7.0 dB)\n"));

    logged.clear();
    EXPECT_FALSE(_apply_lufs_gain(matrix(test::silence(2.0)), 44100, "s.wav", -14.0, -1.0, collect));
    EXPECT_EQ(logged, QStringList{norm_skip_line("s.wav")});
}
