#include "audio/sample_spool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace selvane;

TEST(SampleSpool, ReplaysExactlyWhatWasKeptInBlocks)
{
    auto spool = SampleSpool::create(2);
    ASSERT_TRUE(spool);
    // 24-bit values, the finest a spooled source holds, across several blocks
    // and a short last block.
    std::vector<double> kept;
    const std::size_t frames = kBlockFrames * 2 + 123;
    for (std::size_t i = 0; i < frames * 2; ++i)
        kept.push_back(static_cast<double>(static_cast<int>((i * 2654435761u) % 16777216u) - 8388608) / 8388608.0);
    spool->append(kept.data(), 1000);
    spool->append(kept.data() + 2000, frames - 1000);
    ASSERT_TRUE(spool->usable());

    std::vector<double> replayed;
    std::size_t calls = 0;
    spool->replay([&](double* block, std::size_t n) {
        replayed.insert(replayed.end(), block, block + n * 2);
        ++calls;
    });
    EXPECT_EQ(replayed, kept);
    EXPECT_EQ(calls, 3u);
    EXPECT_FALSE(SampleSpool::create(0));
}
