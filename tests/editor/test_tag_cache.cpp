// The tag cache gives what reading every time gives, and follows the disk.

#include "editor/logic/tag_cache.h"
#include "index/index_refresh.h"
#include "tags/general_reader.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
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

void set_modified(const QString& path, const QDateTime& time)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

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

    // Then an in-place edit of the same size: only the file times tell. They
    // advance by the system clock's tick, a few milliseconds, where the
    // system does not keep finer times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

TEST(TagCache, RebuildViewsListWhatReadingEveryTimeGives)
{
    // Each number field ranks the three files in another order, so a sort key
    // taken from the wrong field shows.
    const QString dir = test::make_temp_dir(QStringLiteral("view"));
    const QStringList files{
        test::tagged_mp3(dir, QString::fromUtf8("Ёлка – “Intro”.mp3"),
                         {{"title", "Deep Night"},
                          {"tracknumber", "3"},
                          {"bpm", "95"},
                          {"energy", "2"},
                          {"rating", "3"},
                          {"genre", "Deep House"}}),
        test::tagged_mp3(dir, QString::fromUtf8("DJ Ñandú: Café 🌞.mp3"),
                         {{"artist", QString::fromUtf8("Пётр")},
                          {"tracknumber", "1"},
                          {"bpm", "124"},
                          {"energy", "9"},
                          {"rating", "1"},
                          {"key", "8A"}}),
        test::tagged_mp3(dir, QStringLiteral("Intro.mp3"),
                         {{"title", "Uno"},
                          {"artist", "Dos"},
                          {"tracknumber", "3/12"},
                          {"bpm", "abc"},
                          {"energy", "5"},
                          {"rating", "5"},
                          {"genre", "House"},
                          {"key", "  "}}),
    };
    // A query holding U+0000 matches no value, though the search text holds
    // "124" followed by that separator.
    const QStringList filters{QString(),
                              QStringLiteral("house "),
                              QString::fromUtf8("ПЁТР"),
                              QString::fromUtf8("🌞"),
                              QStringLiteral("95"),
                              QStringLiteral("124") + QChar(0)};
    TagCache cache;
    for (const QString& filter : filters) {
        for (int o = 0; o < SORT_OPTION_KEYS().size(); ++o) {
            const auto option = static_cast<SortOption>(o);
            const TagCache::RebuildView view = cache.rebuild_view();
            EXPECT_EQ(shown_files(files, filter, option, view.tags, view.search),
                      shown_files(files, filter, option, read_tags))
                << qPrintable(filter) << " " << qPrintable(SORT_OPTION_KEYS().at(o));
        }
    }
    const TagCache::RebuildView view = cache.rebuild_view();
    EXPECT_EQ(stats_text(files, view.tags), stats_text(files, read_tags));
    for (const QString& path : files)
        EXPECT_EQ(row_colour(view.tags(path)), row_colour(read_tags(path))) << qPrintable(path);
    EXPECT_EQ(cache.reads(), files.size());
}

TEST(TagCache, ASameSizeRewriteIsReadAndPreparedAgain)
{
    struct Case {
        const char* rewrite;
        bool old_time_put_back;
    };
    const QList<Case> cases{
        {"with a new modification time", false},
#if !defined(Q_OS_WIN)
        // As taggers do that keep the modification time: only the status
        // change tells, where the system keeps that time.
        {"with the old modification time put back", true},
#endif
    };
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1700000000);
    for (const Case& c : cases) {
        const QString dir = test::make_temp_dir(QStringLiteral("rewrite"));
        const QString path = test::tagged_mp3(dir, QString::fromUtf8("Зоя Сумерки – Sunrise.mp3"), {});
        test::taglib_write_mp3(path, {{"title", "Uno"}, {"bpm", "124"}}, {}, test::TagLibTag::V24Utf8);
        const QString other = test::tagged_mp3(dir, QStringLiteral("Other.mp3"), {{"bpm", "126"}});
        set_modified(path, old);
        TagCache cache;
        {
            const TagCache::RebuildView view = cache.rebuild_view();
            EXPECT_EQ(filter_files({path, other}, QStringLiteral("uno"), view.tags, view.search), QStringList{path});
            EXPECT_EQ(sort_files({path, other}, SortOption::BpmDesc, view.tags), (QStringList{other, path}));
        }

        // File times advance by the system clock's tick (see above).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const qint64 size = QFileInfo(path).size();
        QByteArray bytes = test::read_file(path);
        bytes.replace(QByteArray("Uno"), QByteArray("Qua")).replace(QByteArray("124"), QByteArray("128"));
        test::write_file(path, bytes);
        set_modified(path, c.old_time_put_back ? old : old.addSecs(60));
        ASSERT_EQ(QFileInfo(path).size(), size);

        const TagCache::RebuildView view = cache.rebuild_view();
        EXPECT_EQ(view.tags(path), read_tags(path)) << c.rewrite;
        EXPECT_EQ(filter_files({path, other}, QStringLiteral("qua"), view.tags, view.search), QStringList{path})
            << c.rewrite;
        EXPECT_EQ(filter_files({path, other}, QStringLiteral("uno"), view.tags, view.search), QStringList{})
            << c.rewrite;
        EXPECT_EQ(sort_files({path, other}, SortOption::BpmDesc, view.tags), (QStringList{path, other}))
            << c.rewrite;
        EXPECT_EQ(cache.reads(), 3) << c.rewrite;
    }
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

// Through the library index, a second cache (the window opened again) reads
// nothing that did not change, has the durations at hand, and shows what
// another program changed, removed or renamed in between.
TEST(TagCache, ThroughTheIndexASecondLoadReadsOnlyWhatChanged)
{
    // As in the programs: every save keeps its file's entry.
    keep_index_after_saves();
    struct Unhook {
        ~Unhook() { set_after_save({}); }
    } unhook;
    Folder f;
    {
        TagCache first({}, true);
        const QHash<QString, QString> durations = first.prefetch(f.files);
        EXPECT_EQ(first.reads(), f.files.size());
        EXPECT_EQ(durations.size(), f.files.size());
    }
    TagCache again({}, true);
    DurationCache lengths([](const QString&) -> QString { ADD_FAILURE() << "duration read again"; return {}; });
    lengths.seed(again.prefetch(f.files));
    EXPECT_EQ(again.reads(), 0);
    EXPECT_EQ(shown_files(f.files, {}, SortOption::BpmDesc, again.source()),
              shown_files(f.files, {}, SortOption::BpmDesc, read_tags));
    EXPECT_EQ(lengths.duration(f.files[0]), _get_duration(f.files[0]));
    EXPECT_EQ(again.reads(), 0);

    // A save of this program; another program removes one file and renames
    // one.
    ASSERT_EQ(write_tags(f.files[0], {{QStringLiteral("title"), QStringLiteral("Neu")}}, std::nullopt), SAVED_TEXT);
    ASSERT_TRUE(QFile::remove(f.files[1]));
    const QString renamed = f.dir + QStringLiteral("/東京 🎧 (Remaster).mp3");
    ASSERT_TRUE(QFile::rename(f.files[2], renamed));
    const QStringList now{f.files[0], renamed};
    TagCache third({}, true);
    third.prefetch(now);
    EXPECT_EQ(third.reads(), 1); // the renamed file; the saved one's entry came from the save
    EXPECT_EQ(third.tags(f.files[0]).value(QStringLiteral("title")), QStringLiteral("Neu"));
    EXPECT_EQ(third.tags(renamed), read_tags(renamed));
    EXPECT_EQ(shown_files(now, {}, SortOption::NameAsc, third.source()), now);
}

// The window's load: the list comes from the index at once, outdated entries
// and blanks included, without a read; the files found changed or new are
// read elsewhere and then taken, and a save in between still shows.
TEST(TagCache, KeptFirstListsTheIndexAtOnceAndTakesTheReadFilesAfter)
{
    Folder f;
    {
        TagCache first({}, true);
        first.prefetch(f.files);
    }
    // Another program retitles one file (no entry updated) and adds one.
    ASSERT_EQ(write_tags(f.files[0], {{QStringLiteral("title"), QStringLiteral("Neu")}}, std::nullopt), SAVED_TEXT);
    const QString added = test::tagged_mp3(f.dir, QStringLiteral("Añadido: \"Dub\".mp3"), {{"title", "Tres"}});
    const QStringList now = f.files + QStringList{added};

    TagCache cache({}, true);
    const TagCache::KeptFirst kept = cache.prefetch_kept(now);
    EXPECT_EQ(cache.reads(), 0);
    EXPECT_EQ(QSet<QString>(kept.unread.cbegin(), kept.unread.cend()), (QSet<QString>{f.files[0], added}));
    EXPECT_EQ(kept.durations.value(added, QStringLiteral("none")), QString());
    EXPECT_EQ(kept.durations.value(f.files[1]), _get_duration(f.files[1]));
    {
        const TagSource shown = cache.rebuild_view().tags;
        EXPECT_EQ(shown(f.files[0]).value(QStringLiteral("title")), QStringLiteral("Uno"));
        EXPECT_TRUE(shown(added).isEmpty());
        EXPECT_EQ(shown(f.files[1]), read_tags(f.files[1]));
        EXPECT_EQ(cache.reads(), 0);
    }

    // A keystroke while the worker reads: every rebuild until then takes the
    // load's entries as they are.
    EXPECT_EQ(shown_files(now, QStringLiteral("uno"), SortOption::NameAsc, cache.rebuild_view().tags),
              QStringList{f.files[0]});
    EXPECT_EQ(cache.reads(), 0);

    const QHash<QString, IndexedFile> read = TagCache::read_through_index(kept.unread, default_index_readers());
    ASSERT_EQ(read.size(), 2);
    // The user saves one of them before the list takes what was read.
    ASSERT_EQ(write_tags(added, {{QStringLiteral("title"), QStringLiteral("Cuatro")}}, std::nullopt), SAVED_TEXT);
    const QHash<QString, QString> durations = cache.adopt(read, kept.load);
    EXPECT_EQ(durations.value(added), _get_duration(added));
    EXPECT_TRUE(shown_files(now, QStringLiteral("uno"), SortOption::NameAsc, cache.rebuild_view().tags).isEmpty());
    EXPECT_EQ(cache.tags(f.files[0]).value(QStringLiteral("title")), QStringLiteral("Neu"));
    EXPECT_EQ(cache.tags(added).value(QStringLiteral("title")), QStringLiteral("Cuatro"));
    EXPECT_EQ(shown_files(now, {}, SortOption::NameAsc, cache.rebuild_view().tags),
              shown_files(now, {}, SortOption::NameAsc, read_tags));

    // What the worker read is in the index: the next load reads only the
    // file saved without an entry update.
    TagCache next({}, true);
    EXPECT_EQ(next.prefetch_kept(now).unread, QStringList{added});
}

// The window's worker reads a load's files through its own connection while
// the window lists, rebuilds and reads through its own: both see every file
// right afterwards, whichever came first.
TEST(TagCache, AWorkerReadingWhileTheListIsRebuiltLeavesEveryFileRight)
{
    Folder f;
    for (int i = 0; i < 24; ++i)
        f.files << test::tagged_mp3(f.dir, QStringLiteral("Track %1 – Ночь.mp3").arg(i),
                                    {{"title", QStringLiteral("T%1").arg(i).toUtf8().constData()}});
    TagCache cache({}, true);
    const TagCache::KeptFirst kept = cache.prefetch_kept(f.files);
    ASSERT_EQ(kept.unread.size(), f.files.size());
    QHash<QString, IndexedFile> read;
    std::thread worker([&] { read = TagCache::read_through_index(kept.unread, default_index_readers()); });
    for (int round = 0; round < 5; ++round) {
        const TagCache::RebuildView view = cache.rebuild_view();
        for (const QString& path : f.files)
            view.tags(path);
        cache.tags(f.files[std::size_t(round)]);
    }
    worker.join();
    cache.adopt(read, kept.load);
    EXPECT_EQ(read.size(), f.files.size());
    for (const QString& path : f.files)
        EXPECT_EQ(cache.tags(path), read_tags(path)) << path.toStdString();
    TagCache next({}, true);
    EXPECT_TRUE(next.prefetch_kept(f.files).unread.isEmpty());
}
