#include "audio/sample_spool.h"

#include "support/audio_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

TEST(SampleSpool, FullTemporaryFolderGivesUpAndFreesTheSpace)
{
    test::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk.path()));
    auto spool = SampleSpool::create(2);
    saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved);
    ASSERT_TRUE(spool);
    const std::vector<double> block(kBlockFrames * 2, 0.25); // 128 KiB as floats
    spool->append(block.data(), kBlockFrames);
    EXPECT_FALSE(spool->usable());
    EXPECT_THROW(spool->replay([](double*, std::size_t) {}), std::runtime_error);
    // The partial spool no longer holds the disk.
    const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(disk.path()).filePath(left[0])).size(), 0);
}
