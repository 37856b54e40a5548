// The fuzzer's seed corpus, replayed through the same checks the fuzzer runs.

#include "tag_fuzz_body.h"

#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(TagFuzzSeeds, EverySeedKeepsThePromises)
{
    // The seed corpus and the tagged files of the other tests (the fuzzer
    // reads both).
    QStringList seeds;
    const QDir data_dir(QStringLiteral(SELVANE_TEST_DATA_DIR));
    for (const QString& name : QDir(data_dir.filePath("fuzz_seeds")).entryList(QDir::Files))
        seeds << data_dir.filePath("fuzz_seeds/" + name);
    ASSERT_GE(seeds.size(), 8);
    for (const QString& name : data_dir.entryList(QDir::Files))
        seeds << data_dir.filePath(name);
    for (const QString& name : seeds) {
        const QByteArray data = selvane::test::read_file(name);
        EXPECT_EQ(selvane::fuzz::check_tag_input(data), std::string()) << name.toStdString();
        // Every cut of a seed, too: damaged tags end reading early, never badly.
        for (qsizetype n = 0; n < data.size(); n += 7)
            EXPECT_EQ(selvane::fuzz::check_tag_input(data.left(n)), std::string())
                << name.toStdString() << " cut at " << n;
    }
}
