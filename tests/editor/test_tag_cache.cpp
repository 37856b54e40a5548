// The tag cache gives what reading every time gives, and follows the disk.

#include "editor/logic/tag_cache.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace selvane;

namespace {

struct Folder {
    QString dir = test::make_temp_dir(QStringLiteral("cache"));
    QStringList files{
        test::tagged_mp3(dir, QString::fromUtf8("Café – Niño’s \"Edit\".mp3"), {{"title", "Uno"}, {"bpm", "124"}}),
        test::tagged_mp3(dir, QString::fromUtf8("Ночной: экспресс.mp3"), {{"title", "Dos"}, {"genre", "Deep House"}}),
        test::tagged_mp3(dir, QString::fromUtf8("東京 🎧.mp3"), {}),
    };
};

} // namespace

TEST(TagCache, RebuildsGiveWhatReadingEveryTimeGivesWithOneReadPerFile)
{
    const Folder f;
    TagCache cache;
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        for (const QString& filter : {QString(), QStringLiteral("house"), QStringLiteral("dos ")}) {
            EXPECT_EQ(shown_files(f.files, filter, SortOption::BpmDesc, cache.source()),
                      shown_files(f.files, filter, SortOption::BpmDesc, read_tags));
            EXPECT_EQ(stats_text(f.files, cache.source()), stats_text(f.files, read_tags));
        }
    }
    EXPECT_EQ(cache.reads(), f.files.size());
}

TEST(TagCache, AFileRewrittenByAnotherWriterShowsItsNewTags)
{
    const Folder f;
    TagCache cache;
    const QString path = f.files.at(0);
    EXPECT_EQ(cache.tags(path).value("title"), QStringLiteral("Uno"));

    // Another tagger rewrites the file: a new size.
    test::taglib_write_mp3(path, {{"title", "Tri"}, {"bpm", "124"}}, {}, test::TagLibTag::V24Utf8);
    EXPECT_EQ(cache.tags(path).value("title"), QStringLiteral("Tri"));

    // Then an in-place edit of the same size: only the modification time tells.
    const qint64 size = QFileInfo(path).size();
    QByteArray bytes = test::read_file(path);
    bytes.replace(QByteArray("Tri"), QByteArray("Qua"));
    test::write_file(path, bytes);
    ASSERT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(cache.tags(path).value("title"), QStringLiteral("Qua"));
    EXPECT_EQ(cache.tags(path), read_tags(path));
    EXPECT_EQ(cache.reads(), 3);

    // A vanished file gives the empty record, as the reader does.
    QFile::remove(path);
    EXPECT_EQ(cache.tags(path), TagRecord());
}

TEST(TagCache, OneRebuildSeesOneStateOfEachFile)
{
    const Folder f;
    TagCache cache;
    const QString path = f.files.at(1);
    const TagSource rebuild = cache.rebuild_source();
    EXPECT_EQ(rebuild(path).value("title"), QStringLiteral("Dos"));
    test::taglib_write_mp3(path, {{"title", "Cinco"}}, {}, test::TagLibTag::V23Utf16);
    // Filter, sort, colours and statistics of one rebuild agree on the file...
    EXPECT_EQ(rebuild(path).value("title"), QStringLiteral("Dos"));
    // ...and the next rebuild shows the new tags.
    EXPECT_EQ(cache.rebuild_source()(path).value("title"), QStringLiteral("Cinco"));
    EXPECT_EQ(cache.reads(), 2);
}

TEST(TagCache, WorkersReadingAtOnceGetTheSameRecords)
{
    const Folder f;
    TagCache cache;
    std::vector<std::thread> workers;
    std::vector<int> mismatches(4, 0);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 20; ++round)
                for (const QString& path : f.files)
                    mismatches[w] += cache.tags(path) == read_tags(path) ? 0 : 1;
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(DurationCache, KeepsEmptyResultsUntilCleared)
{
    int asked = 0;
    DurationCache cache([&asked](const QString& path) {
        ++asked;
        return path.endsWith(QLatin1String(".mp3")) ? QStringLiteral("0:01") : QString();
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.duration("/a.mp3"), QStringLiteral("0:01"));
        EXPECT_EQ(cache.duration("/b.wav"), QString());
    }
    EXPECT_EQ(asked, 2);
    cache.clear();
    cache.duration("/b.wav");
    EXPECT_EQ(asked, 3);
}
