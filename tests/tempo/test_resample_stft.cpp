#include "audio/resample.h"
#include "audio/stft.h"
#include "support/tempo_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace selvane;
using selvane::test::read_reference;
using selvane::test::reference_numbers;

namespace {

QString data(const char* name)
{
    return QStringLiteral(SELVANE_TEST_DATA_DIR "/") + QString::fromUtf8(name);
}

std::vector<float> as_floats(const std::vector<double>& v)
{
    return {v.begin(), v.end()};
}

std::vector<float> ramp_noise(std::size_t n)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(std::sin(0.37 * double(i)) + 0.25 * std::cos(0.011 * double(i * i % 977)));
    return x;
}

} // namespace

TEST(Resample, FilterIsSymmetricWithGainUpAndTenTapsPerRateEachSide)
{
    struct Case {
        int up, down;
    };
    for (const Case c : {Case{1, 2}, Case{147, 320}, Case{2, 1}, Case{3, 7}}) {
        const std::vector<double> h = resample_filter(c.up, c.down);
        ASSERT_EQ(h.size(), std::size_t(20 * std::max(c.up, c.down) + 1));
        EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), double(c.up), 1e-9);
        for (std::size_t i = 0; i < h.size() / 2; ++i)
            ASSERT_NEAR(h[i], h[h.size() - 1 - i], 1e-15) << i;
        // The centre tap of a sinc at cut-off 1/max is the largest.
        EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), std::ptrdiff_t(h.size() / 2));
    }
}

TEST(Resample, AgreesWithScipyResamplePoly)
{
    for (const char* name : {"resample_1_2.ref", "resample_147_320.ref", "resample_2_1.ref", "resample_3_7.ref"}) {
        SCOPED_TRACE(name);
        const auto ref = read_reference(data(name));
        const int up = ref.value(QStringLiteral("up")).value(0).toInt();
        const int down = ref.value(QStringLiteral("down")).value(0).toInt();
        const std::vector<float> input = as_floats(reference_numbers(ref, QStringLiteral("input")));
        const std::vector<double> expected = reference_numbers(ref, QStringLiteral("output"));
        ASSERT_FALSE(input.empty());
        const std::vector<float> got = resample_poly(input, up, down);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 2e-6) << "sample " << i;
    }
}

TEST(Resample, FactorsAreReducedAndEqualRatesCopy)
{
    const std::vector<float> x = ramp_noise(9001);
    EXPECT_EQ(resample_poly(x, 22050, 22050), x);
    EXPECT_EQ(resample_poly(x, 22050, 44100), resample_poly(x, 1, 2));
    EXPECT_EQ(resample_poly(x, 22050, 48000), resample_poly(x, 147, 320));
    EXPECT_EQ(resample_poly(x, 1, 2).size(), 4501u);     // ceil(9001 / 2)
    EXPECT_EQ(resample_poly(x, 147, 320).size(), 4135u); // ceil(9001 * 147 / 320)
    EXPECT_TRUE(resample_poly(std::vector<float>{}, 1, 2).empty());
    EXPECT_THROW(resample_poly(x, 0, 2), std::invalid_argument);
}

TEST(Stft, FramesAgreeWithScipyStft)
{
    const auto ref = read_reference(data("stft_1024_256.ref"));
    const std::vector<float> input = as_floats(reference_numbers(ref, QStringLiteral("input")));
    const auto frames = std::size_t(ref.value(QStringLiteral("frames")).value(0).toInt());
    ASSERT_EQ(stft_frame_count(input.size(), 1024, 256), frames);

    std::vector<std::vector<double>> got;
    for_each_stft_frame(input, 1024, 256, [&](std::span<const double> m) { got.emplace_back(m.begin(), m.end()); });
    ASSERT_EQ(got.size(), frames);
    int compared = 0;
    for (const QStringList& line : ref.values(QStringLiteral("frame"))) {
        const auto t = std::size_t(line.value(0).toInt());
        ASSERT_LT(t, got.size());
        ASSERT_EQ(std::size_t(line.size() - 1), got[t].size());
        for (std::size_t b = 0; b < got[t].size(); ++b) {
            const double want = line[qsizetype(b + 1)].toDouble();
            ASSERT_NEAR(got[t][b], want, 1e-6 + 1e-6 * want) << "frame " << t << " bin " << b;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 3);
}

TEST(Stft, FrameCountsAgreeWithScipyAroundFrameBoundaries)
{
    const auto ref = read_reference(data("stft_1024_256.ref"));
    struct Geometry {
        const char* item;
        std::size_t window, hop;
    };
    for (const Geometry g : {Geometry{"counts_1024_256", 1024, 256}, Geometry{"counts_4096_1024", 4096, 1024}}) {
        const std::vector<double> pairs = reference_numbers(ref, QString::fromUtf8(g.item));
        ASSERT_EQ(pairs.size(), 12u) << g.item;
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            EXPECT_EQ(stft_frame_count(std::size_t(pairs[i]), g.window, g.hop), std::size_t(pairs[i + 1]))
                << g.item << " length " << pairs[i];
    }
    EXPECT_EQ(stft_frame_count(0, 1024, 256), 0u);
    // Shorter than a window, the window keeps its size: one sample, extended by
    // 512 zeros at each side and 255 more to fill the hop, gives frames
    // centred on samples 0 and 256.
    EXPECT_EQ(stft_frame_count(1, 1024, 256), 2u);
}
