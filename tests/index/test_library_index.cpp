// The library index: entries that are used only while their files are as
// they were, a damaged or foreign database made anew, and several processes
// at once.
#include "index/index_refresh.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "core/file_move.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <utime.h>

using namespace selvane;
using namespace selvane::test;

namespace {

// The program's readers, counting the files read.
struct CountingReaders {
    std::atomic<int> records = 0;
    IndexReaders readers()
    {
        IndexReaders r = default_index_readers();
        r.record = [this](const QString& path) {
            ++records;
            return read_tags(path);
        };
        return r;
    }
};

TagRecord record(const QString& title, const QString& bpm = {}, const QString& key = {})
{
    TagRecord r{{QStringLiteral("title"), title}};
    if (!bpm.isEmpty())
        r.insert(QStringLiteral("bpm"), bpm);
    if (!key.isEmpty())
        r.insert(QStringLiteral("key"), key);
    return r;
}

QString db_in(const QString& dir)
{
    return dir + QStringLiteral("/cache/library.sqlite");
}

} // namespace

// What another program does between two loads shows at the next one: new
// tags (even with the old modification time put back), a file removed, a
// file renamed; nothing else is read again.
TEST(LibraryIndex, ReadsOnlyWhatChangedAndFollowsOtherPrograms)
{
    const QString dir = make_temp_dir(QStringLiteral("index"));
    const QString music = dir + QStringLiteral("/Music: Ночь");
    QDir().mkpath(music);
    QStringList files;
    for (const QString& name : {QStringLiteral("01 Intro – Niño’s \"Edit\".mp3"), QStringLiteral("02 東京 🎧.mp3"),
                                QStringLiteral("03 Café.mp3")})
        files << tagged_mp3(music, name, record(name.left(2), QStringLiteral("128"), QStringLiteral("Am")),
                            Cover(png_image()));
    LibraryIndex index(db_in(dir));
    ASSERT_TRUE(index.usable());

    CountingReaders count;
    IndexRefresh r = refresh_index(index, files, count.readers(), {music});
    EXPECT_EQ(r.reads, 3);
    EXPECT_EQ(r.added.size(), 3);
    EXPECT_EQ(r.files.value(files[1]).record.value(QStringLiteral("title")), QStringLiteral("02"));
    EXPECT_EQ(r.files.value(files[1]).cover, (CoverFacts{png_image().size(), QStringLiteral("image/png")}));
    EXPECT_TRUE(r.files.value(files[1]).duration.has_value());

    // Nothing changed: nothing read, the same entries.
    r = refresh_index(index, files, count.readers(), {music});
    EXPECT_EQ(r.reads, 0);
    EXPECT_TRUE(r.added.isEmpty() && r.changed.isEmpty() && r.removed.isEmpty());
    EXPECT_EQ(r.files.value(files[0]).record, read_tags(files[0]));

    // Another tagger: same size, and it puts the old modification time back.
    const QFileInfo before(files[0]);
    ASSERT_EQ(write_tags(files[0], record(QStringLiteral("Neu"), QStringLiteral("130"), QStringLiteral("5A")),
                         png_image()),
              SAVED_TEXT);
    ASSERT_EQ(QFileInfo(files[0]).size(), before.size());
    const struct utimbuf old_times{before.lastRead().toSecsSinceEpoch(), before.lastModified().toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(files[0]).constData(), &old_times), 0);
    // Removed, and renamed.
    ASSERT_TRUE(QFile::remove(files[1]));
    const QString renamed = music + QStringLiteral("/03 Café (Remaster).mp3");
    ASSERT_TRUE(QFile::rename(files[2], renamed));

    const QStringList now{files[0], renamed};
    r = refresh_index(index, now, count.readers(), {music});
    EXPECT_EQ(r.reads, 2);
    EXPECT_EQ(r.changed, QStringList{index_key(files[0])});
    EXPECT_EQ(r.added, QStringList{index_key(renamed)});
    QStringList removed = r.removed;
    removed.sort();
    QStringList want{index_key(files[1]), index_key(files[2])};
    want.sort();
    EXPECT_EQ(removed, want);
    EXPECT_EQ(r.files.value(files[0]).record.value(QStringLiteral("title")), QStringLiteral("Neu"));
    EXPECT_EQ(r.files.value(renamed).record.value(QStringLiteral("title")), QStringLiteral("03"));
    EXPECT_TRUE(index.entries({index_key(files[1]), index_key(files[2])}).isEmpty());
    // Keys match in any notation: "5A" is C minor, "Am" is 8A.
    IndexQuery query;
    query.camelot = QStringLiteral("5A");
    EXPECT_EQ(index.matching({index_key(files[0]), index_key(renamed)}, query), QStringList{index_key(files[0])});
    query.camelot = QStringLiteral("8A");
    EXPECT_EQ(index.matching({index_key(files[0]), index_key(renamed)}, query), QStringList{index_key(renamed)});

    // A file given twice, in two spellings, is named once.
    ASSERT_EQ(write_tags(files[0], record(QStringLiteral("Noch einmal")), png_image()), SAVED_TEXT);
    ASSERT_TRUE(QFile::remove(renamed));
    const auto twice = [](const QString& path) {
        return QFileInfo(path).path() + QStringLiteral("/./") + QFileInfo(path).fileName();
    };
    r = refresh_index(index, {files[0], twice(files[0]), renamed, twice(renamed)}, count.readers(), {music});
    EXPECT_EQ(r.changed, QStringList{index_key(files[0])});
    EXPECT_EQ(r.removed, QStringList{index_key(renamed)});
    EXPECT_EQ(r.present, 2);
    EXPECT_EQ(r.files.value(twice(files[0])).record.value(QStringLiteral("title")), QStringLiteral("Noch einmal"));
}

// A database that cannot be trusted is never read: it is made anew, and the
// files fill it again.
TEST(LibraryIndex, ADamagedOrForeignDatabaseIsMadeAnew)
{
    const QString base = make_temp_dir(QStringLiteral("index-damaged"));
    const QString file = tagged_mp3(base, QStringLiteral("Ёлка.mp3"), record(QStringLiteral("Right")));
    const auto filled = [&](const QString& db) {
        LibraryIndex index(db);
        refresh_index(index, {file}, default_index_readers());
    };
    const auto foreign = [](const QString& db, const QString& sql) {
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            d.setDatabaseName(db);
            ASSERT_TRUE(d.open());
            QSqlQuery q(d);
            for (const QString& statement : sql.split(QLatin1Char(';')))
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    };
    const struct {
        const char* what;
        std::function<void(const QString& db)> spoil;
    } cases[] = {
        {"cut in half", [&](const QString& db) {
             filled(db);
             QFile f(db);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"random bytes", [](const QString& db) { write_file(db, QByteArray(20000, '\x5a') + "not a database"); }},
        {"pages overwritten", [&](const QString& db) {
             filled(db);
             QFile f(db);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(4096));
             f.write(QByteArray(f.size() - 4096, '\xee'));
         }},
        {"another program's database", [&](const QString& db) {
             foreign(db, QStringLiteral("CREATE TABLE files (path TEXT, note TEXT);"
                                        "INSERT INTO files VALUES ('x', 'y')"));
         }},
        {"a later format", [&](const QString& db) {
             filled(db);
             foreign(db, QStringLiteral("PRAGMA user_version = 99"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = make_temp_dir(QStringLiteral("db"));
        const QString db = db_in(dir);
        QDir().mkpath(QFileInfo(db).path());
        c.spoil(db);
        LibraryIndex index(db);
        EXPECT_TRUE(index.usable());
        EXPECT_TRUE(index.rebuilt());
        const IndexRefresh r = refresh_index(index, {file}, default_index_readers());
        EXPECT_EQ(r.reads, 1);
        EXPECT_EQ(r.files.value(file).record.value(QStringLiteral("title")), QStringLiteral("Right"));
        LibraryIndex again(db);
        EXPECT_FALSE(again.rebuilt());
        EXPECT_EQ(refresh_index(again, {file}, default_index_readers()).reads, 0);
    }
}

// Two processes filling the index with different files while a third asks
// it, and one killed in the middle of its work: afterwards every entry is
// right and the index opens as it is.
TEST(LibraryIndex, SeveralProcessesAtOnceAndOneKilled)
{
    const QString dir = make_temp_dir(QStringLiteral("index-procs"));
    const QString cache = dir + QStringLiteral("/cache");
    QStringList folders;
    QStringList all;
    for (const QString& name : {QStringLiteral("A – Ночь"), QStringLiteral("B: Café"), QStringLiteral("C 🎧")}) {
        const QString folder = dir + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        for (int i = 0; i < 60; ++i)
            all << tagged_mp3(folder, QStringLiteral("%1 Track.mp3").arg(i, 2, 10, QLatin1Char('0')),
                              record(name + QString::number(i), i % 2 ? QStringLiteral("126") : QString()));
        folders << folder;
    }
    const auto start = [&](const QStringList& args) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(SELVANE_CLI_PATH), args);
        EXPECT_TRUE(p->waitForStarted());
        return std::unique_ptr<QProcess>(p);
    };
    const auto killed = start({QStringLiteral("scan"), folders[2]});
    QThread::msleep(150);
    ::kill(pid_t(killed->processId()), SIGKILL);
    killed->waitForFinished();

    auto a = start({QStringLiteral("scan"), folders[0]});
    auto b = start({QStringLiteral("scan"), folders[1]});
    auto c = start({QStringLiteral("find"), QStringLiteral("--missing"), QStringLiteral("bpm"), folders[0], folders[1]});
    for (auto* p : {a.get(), b.get(), c.get()}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // find saw every file of A and B as it is, whichever scan came first.
    EXPECT_EQ(QString::fromUtf8(c->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 60);

    {
        LibraryIndex index(cache + QStringLiteral("/selvane/library.sqlite"));
        EXPECT_TRUE(index.usable());
        EXPECT_FALSE(index.rebuilt());
        CountingReaders count;
        const IndexRefresh r = refresh_index(index, all, count.readers());
        // A and B fully indexed; C as far as the killed scan got, the rest read now.
        EXPECT_LE(r.reads, 60);
        for (const QString& f : all)
            EXPECT_EQ(r.files.value(f).record, read_tags(f)) << f.toStdString();
        EXPECT_EQ(refresh_index(index, all, count.readers()).reads, 0);
    }

    // Two processes saving tags into different folders while a third loads
    // all three.
    auto set_a = start({QStringLiteral("tags"), QStringLiteral("set"), folders[0], QStringLiteral("genre=Deep House")});
    auto set_b = start({QStringLiteral("tags"), QStringLiteral("set"), folders[1], QStringLiteral("genre=Техно")});
    auto load = start(QStringList{QStringLiteral("scan")} + folders);
    for (auto* p : {set_a.get(), set_b.get(), load.get()}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    LibraryIndex index(cache + QStringLiteral("/selvane/library.sqlite"));
    QStringList keys;
    for (const QString& f : all)
        keys << index_key(f);
    const QHash<QString, IndexedFile> kept = index.entries(keys);
    for (const QString& f : all) {
        // Every entry that is there is the file as it is now.
        const auto entry = kept.constFind(index_key(f));
        if (entry != kept.cend() && entry->stamp == file_stamp(f)) {
            EXPECT_EQ(entry->record, read_tags(f)) << f.toStdString();
        }
    }
    CountingReaders count;
    const IndexRefresh r = refresh_index(index, all, count.readers());
    for (const QString& f : all)
        EXPECT_EQ(r.files.value(f).record, read_tags(f)) << f.toStdString();
    EXPECT_EQ(read_tags(all[0]).value(QStringLiteral("genre")), QStringLiteral("Deep House"));

    // A scan of all three folders at once (their stamps in one pass) finds
    // nothing to read, then just the one file another program changed.
    IndexRefresh same = refresh_index(index, all, count.readers(), folders, RefreshMode::IndexOnly);
    EXPECT_EQ(same.reads, 0);
    EXPECT_TRUE(same.added.isEmpty() && same.changed.isEmpty() && same.removed.isEmpty());
    ASSERT_EQ(write_tags(all[150], record(QStringLiteral("Другой")), Cover()), SAVED_TEXT);
    same = refresh_index(index, all, count.readers(), folders, RefreshMode::IndexOnly);
    EXPECT_EQ(same.reads, 1);
    EXPECT_EQ(same.changed, QStringList{index_key(all[150])});
}

// A rename or move by this program takes the entry along (no read at the
// next load), also onto another folder; an entry that no longer held before
// the move does not follow, and the file is read at its new place.
TEST(LibraryIndex, MovesOfThisProgramTakeTheEntryAlong)
{
    const QString dir = make_temp_dir(QStringLiteral("index-move"));
    const QString sorted = dir + QStringLiteral("/Sorted: House");
    QDir().mkpath(sorted);
    const QStringList files{tagged_mp3(dir, QStringLiteral("Niño – “Dub”.mp3"), record(QStringLiteral("Uno"))),
                            tagged_mp3(dir, QStringLiteral("Ёлка.mp3"), record(QStringLiteral("Dos")))};
    keep_index_after_saves(db_in(dir));
    struct Unhook {
        ~Unhook()
        {
            set_after_save({});
            set_after_move({});
        }
    } unhook;
    LibraryIndex index(db_in(dir));
    CountingReaders count;
    refresh_index(index, files, count.readers());
    ASSERT_EQ(count.records, 2);

    // Another program rewrites the second file before this program moves it.
    set_after_save({});
    ASSERT_EQ(write_tags(files[1], record(QStringLiteral("Neu")), std::nullopt), SAVED_TEXT);
    const QStringList moved{dir + QStringLiteral("/Niño – “Dub” (Remaster).mp3"),
                            sorted + QStringLiteral("/Ёлка 🎧.mp3")};
    ASSERT_TRUE(move_file_no_replace(files[0], moved[0]));
    ASSERT_TRUE(move_file_no_replace(files[1], moved[1]));

    EXPECT_TRUE(index.entries({index_key(files[0]), index_key(files[1])}).isEmpty());
    EXPECT_EQ(index.entries({index_key(moved[1])}).size(), 0);
    const IndexRefresh r = refresh_index(index, moved, count.readers(), {dir, sorted});
    EXPECT_EQ(count.records, 3); // only the file changed before its move
    EXPECT_EQ(r.added, QStringList{index_key(moved[1])});
    EXPECT_EQ(r.files.value(moved[0]).record, read_tags(moved[0]));
    EXPECT_EQ(r.files.value(moved[1]).record.value(QStringLiteral("title")), QStringLiteral("Neu"));
}
