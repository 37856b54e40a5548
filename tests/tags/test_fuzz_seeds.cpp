// The fuzzer's seed corpus, replayed through the same checks the fuzzer runs.

#include "tag_fuzz_body.h"

#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(TagFuzzSeeds, EverySeedKeepsThePromises)
{
    const QDir dir(QStringLiteral(SELVANE_TEST_DATA_DIR "/fuzz_seeds"));
    const QStringList seeds = dir.entryList(QDir::Files);
    ASSERT_GE(seeds.size(), 8);
    for (const QString& name : seeds) {
        const QByteArray data = selvane::test::read_file(dir.filePath(name));
        EXPECT_EQ(selvane::fuzz::check_tag_input(data), std::string()) << name.toStdString();
        // Every cut of a seed, too: damaged tags end reading early, never badly.
        for (qsizetype n = 0; n < data.size(); n += 7)
            EXPECT_EQ(selvane::fuzz::check_tag_input(data.left(n)), std::string())
                << name.toStdString() << " cut at " << n;
    }
}
