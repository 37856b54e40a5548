// The library index when it cannot keep what was read: held by another
// program beyond the wait, or in a cache folder that refuses writing. The
// answers of `find`, `tags show` and `scan` are still the files' own, never
// an outdated row or an empty "no matches"; and the database is the user's:
// it stays as it was for the program that holds it.
#include "index/index_refresh.h"
#include "support/editor_fixtures.h"
#include "support/mount_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace selvane;
using namespace selvane::test;

namespace {

// Four tracks as the index saw them (all House at 120, no key, no cover),
// then retagged by another program: the index's rows are all outdated.
struct Crate {
    QString dir = make_temp_dir(QStringLiteral("Kiste Ночь"));
    QStringList files;
    Crate()
    {
        for (const QString& name : {QStringLiteral("A Café.mp3"), QStringLiteral("B Ночь.mp3"),
                                    QStringLiteral("C 東京.mp3"), QStringLiteral("D Sun.mp3")})
            files << tagged_mp3(
                dir, name,
                {{QStringLiteral("genre"), QStringLiteral("House")}, {QStringLiteral("bpm"), QStringLiteral("120")}});
    }
    void retag() const
    {
        const struct {
            TagRecord record;
            bool cover;
        } now[] = {
            {{{"genre", "Techno"}, {"bpm", "128"}, {"key", "Am"}}, true},
            {{{"genre", "Techno"}, {"bpm", "135"}, {"key", "5A"}}, false},
            {{{"genre", "Deep House"}, {"bpm", "126,0"}}, false},
            {{{"genre", "techno"}, {"key", "1m"}}, true},
        };
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(write_tags(files[i], now[i].record, now[i].cover ? Cover(png_image()) : Cover()), SAVED_TEXT);
    }
    // The paths of the tracks by their letters, as find prints them.
    QStringList tracks(const QString& letters) const
    {
        QStringList out;
        for (const QChar letter : letters)
            out << files[letter.unicode() - 'A'];
        return out;
    }
};

// Queries of find and the tracks that answer them after the retagging.
const struct {
    QStringList options;
    const char* expected;
} queries[] = {
    {{"--genre", "House"}, "C"}, {{"--genre", "TECHNO"}, "ABD"}, {{"--bpm", "125-130"}, "AC"},
    {{"--key", "8A"}, "AD"},     {{"--missing", "cover"}, "BC"}, {{"--missing", "key,cover"}, "C"},
};

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString cache_env(const QString& cache)
{
    return QStringLiteral("XDG_CACHE_HOME=") + cache;
}

// The genres `tags show` prints for the crate's files, in their order.
QStringList shown_genres(const CliRun& run)
{
    QStringList genres;
    for (const QString& line : lines(run.out))
        genres << QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("genre")).toString();
    return genres;
}

} // namespace

// Whatever state the index is in, find answers from the tags as they are:
// the outdated rows (all House, 120, no key, no cover) answer nothing.
TEST(IndexFaults, FindAnswersFromTheFilesWhenTheIndexCannotKeepThem)
{
    const Crate crate;
    const QString caches = make_temp_dir(QStringLiteral("caches"));
    const QStringList states{QStringLiteral("healthy"), QStringLiteral("read-only cache folder"),
                             QStringLiteral("locked by another program")};
    for (const QString& state : states) {
        const auto filled = run_cli({"scan", crate.dir}, {cache_env(caches + QLatin1Char('/') + state)});
        ASSERT_EQ(filled.exit_code, 0) << filled.err.toStdString();
        ASSERT_EQ(lines(filled.out).size(), 5) << filled.out.toStdString();
    }
    crate.retag();

    for (const QString& state : states) {
        SCOPED_TRACE(state.toStdString());
        const QString cache = caches + QLatin1Char('/') + state;
        const QString db = cache + QStringLiteral("/selvane/library.sqlite");
        std::unique_ptr<LockedFolder> locked;
        const QString holder = QStringLiteral("holder");
        if (state == states[1]) {
            locked = std::make_unique<LockedFolder>(cache + QStringLiteral("/selvane"));
            if (!locked->locked()) {
                ADD_FAILURE() << "cannot lock the cache folder: " << locked->skip_reason().toStdString();
                continue;
            }
        } else if (state == states[2]) {
            QSqlDatabase held = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            held.setDatabaseName(db);
            ASSERT_TRUE(held.open());
            QSqlQuery q(held);
            ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << q.lastError().text().toStdString();
            // The holder's own change, which must survive whatever the
            // command line does meanwhile.
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO files (path, stamp, cover) VALUES ('/held', x'00', -1)")));
        }
        // Each run under the lock waits for it in vain: a few queries show it.
        const auto& asked = state == states[2] ? std::vector(std::begin(queries), std::begin(queries) + 2)
                                               : std::vector(std::begin(queries), std::end(queries));
        for (const auto& query : asked) {
            SCOPED_TRACE(query.options.join(QLatin1Char(' ')).toStdString());
            const auto r = run_cli(QStringList{"--lang", "en", "find"} + query.options + QStringList{crate.dir},
                                   {cache_env(cache)});
            EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
            EXPECT_EQ(lines(r.out), crate.tracks(QString::fromLatin1(query.expected))) << r.err.toStdString();
            if (state == states[2])
                EXPECT_TRUE(r.err.contains(QStringLiteral("locked by another program"))) << r.err.toStdString();
            else if (state == states[1])
                EXPECT_TRUE(r.err.contains(db)) << r.err.toStdString();
            else
                EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
        const auto show = run_cli({"tags", "show", crate.dir}, {cache_env(cache)});
        EXPECT_EQ(shown_genres(show), (QStringList{"Techno", "Techno", "Deep House", "techno"}))
            << show.err.toStdString();
        // A scan's work is the index: when it keeps nothing, it fails, and
        // says why.
        const auto scan = run_cli({"--lang", "en", "scan", crate.dir}, {cache_env(cache)});
        EXPECT_EQ(scan.exit_code, state == states[0] ? 0 : 1) << scan.err.toStdString();
        EXPECT_TRUE(scan.out.contains(QStringLiteral("4 file(s)"))) << scan.out.toStdString();
        if (state != states[2])
            continue;
        {
            QSqlDatabase held = QSqlDatabase::database(holder);
            QSqlQuery q(held);
            EXPECT_TRUE(q.exec(QStringLiteral("COMMIT"))) << q.lastError().text().toStdString();
            held.close();
        }
        QSqlDatabase::removeDatabase(holder);
        // The holder's database is still the one at that place, with its
        // change, and the next run keeps what it reads.
        LibraryIndex index(db);
        EXPECT_TRUE(index.usable());
        EXPECT_FALSE(index.rebuilt());
        EXPECT_EQ(index.paths_under(QStringLiteral("/")).count(QStringLiteral("/held")), 1);
        const auto after = run_cli({"scan", crate.dir}, {cache_env(cache)});
        EXPECT_EQ(after.exit_code, 0) << after.err.toStdString();
        EXPECT_EQ(lines(after.out).size(), 5) << after.out.toStdString();
        EXPECT_TRUE(after.out.contains(QStringLiteral("~ ") + crate.files[0])) << after.out.toStdString();
    }
}

// In the program itself: a store that waits in vain for another's write
// lock fails as busy, hands the files read back as not kept, and leaves the
// database alone; and SQLite's codes sort into busy, refused and damaged.
TEST(IndexFaults, BusyIsToldFromDamage)
{
    const Crate crate;
    const QString db = make_temp_dir(QStringLiteral("busy")) + QStringLiteral("/library.sqlite");
    {
        LibraryIndex index(db);
        ASSERT_TRUE(index.usable());
        refresh_index(index, crate.files, default_index_readers());
    }
    crate.retag();
    QSqlDatabase held = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("held"));
    held.setDatabaseName(db);
    ASSERT_TRUE(held.open());
    {
        QSqlQuery q(held);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    {
        LibraryIndex index(db);
        EXPECT_TRUE(index.usable()) << index.fault_text().toStdString();
        const IndexRefresh r = refresh_index(index, crate.files, default_index_readers(), {}, RefreshMode::IndexOnly);
        EXPECT_FALSE(r.kept);
        EXPECT_EQ(index.fault(), IndexFault::Busy) << index.fault_text().toStdString();
        EXPECT_EQ(r.unkept.size(), 4);
        EXPECT_EQ(r.unkept.value(crate.files[2]).record.value(QStringLiteral("genre")), QStringLiteral("Deep House"));
        EXPECT_FALSE(index.rebuilt());
        // The rows it could read are the outdated ones, still there.
        EXPECT_EQ(index.entries({crate.files[2]}).value(crate.files[2]).record.value(QStringLiteral("genre")),
                  QStringLiteral("House"));
    }
    {
        QSqlQuery q(held);
        EXPECT_TRUE(q.exec(QStringLiteral("COMMIT")));
    }
    held.close();
    held = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("held"));

    // SQLite's codes as the driver hands them over, extended ones included.
    const struct {
        int code;
        IndexFault fault;
    } codes[] = {{5, IndexFault::Busy},     {261, IndexFault::Busy},   {517, IndexFault::Busy},
                 {6, IndexFault::Busy},     {8, IndexFault::Refused},  {1032, IndexFault::Refused},
                 {14, IndexFault::Refused}, {3, IndexFault::Refused},  {13, IndexFault::Refused},
                 {11, IndexFault::Damaged}, {26, IndexFault::Damaged}, {267, IndexFault::Damaged}};
    for (const auto& c : codes)
        EXPECT_EQ(index_fault_of(c.code), c.fault) << c.code;
}
