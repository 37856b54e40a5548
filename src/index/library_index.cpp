/*
 * Finds, filters, writes and deletes the rows of a library index kept in two SQLite tables joined
 * by path: `files` has the stamp and the values a search compares, `details` the larger parts.
 * Reads go through `each`, directly or by way of `rows_of`, which chooses between a query per key
 * and one pass over a range of paths. Writes go through `write_each`, which changes both tables
 * for every item. Each of these calls is one transaction on the object's own connection and
 * returns false at once while `usable_` is false. The callbacks bind values in the order of the
 * placeholders and see the rows while the transaction is still open.
 */
#include "index/library_index.h"
#include "index/index_values.h"

#include "core/parallel.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QVariant>

#include <QVariantList>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace selvane {

using namespace index_values;

QStringList LibraryIndex::paths_under(const QString& folder)
{
    QStringList paths;
    const auto [low, high] = range_below(folder);
    // For "/music" the range runs from "/music/" up to "/music0": "/music/a/b.mp3" lies in it,
    // "/music2/x.mp3" sorts after it and "/music-old/x.mp3" before it. When the query cannot run,
    // the list is empty, just as for a folder without entries.
    each(QStringLiteral("SELECT path FROM files WHERE path >= ? AND path < ?"), 1,
         [&](QSqlQuery& q, qsizetype) {
             q.addBindValue(low);
             q.addBindValue(high);
         },
         [&](QSqlQuery& q, qsizetype) {
             while (q.next())
                 paths << q.value(0).toString();
         });
    return paths;
}

StateScan LibraryIndex::states(const QStringList& keys)
{
    StateScan scan;
    scan.states.reserve(keys.size());
    // The same limit of 64 is used in `rows_of` and `entries`. On this branch `listed_all` stays
    // false and `others` empty, so a caller learns nothing about other files in the folder.
    if (keys.size() <= 64) {
        rows_of(QStringLiteral("files"), keys, QStringLiteral("stamp"), {}, {},
                [&](const QSqlQuery& q, const QString& key) {
                    // A key whose stamp does not read back gets no state, so it looks the same as
                    // a file that was never indexed.
                    if (const auto state = state_from(q.value(0).toByteArray()))
                        scan.states.insert(key, *state);
                });
        return scan;
    }
    // A folder's worth of stamps as one value, each path followed by its
    // stamp in hex and a U+0000 (which no path holds): tens of thousands of
    // rows through the driver one by one cost more than the rest of a
    // reopen. Handed over as the bytes of UTF-8, which spares the driver
    // turning megabytes into UTF-16.
    const QString common = common_folder(keys);
    const auto [low, high] = range_below(common);
    QByteArray all;
    // The aggregate gives one row even when nothing matches; its value is then NULL, which becomes
    // empty bytes and skips the loop below. Without a common folder the WHERE part is left out,
    // and the binding callback must then add no values.
    const bool read =
        each(QStringLiteral("SELECT CAST(group_concat(path || char(0) || hex(stamp), char(0)) AS BLOB) FROM files%1")
                 .arg(common.isEmpty() ? QString() : QStringLiteral(" WHERE path >= ? AND path < ?")),
             1,
             [&](QSqlQuery& q, qsizetype) {
                 if (!common.isEmpty()) {
                     q.addBindValue(low);
                     q.addBindValue(high);
                 }
             },
             [&](QSqlQuery& q, qsizetype) {
                 if (q.next())
                     all = q.value(0).toByteArray();
             });
    // Returning before `listed_all` is set keeps a failed read from looking like a folder whose
    // entries are all gone.
    if (!read)
        return scan;
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    // Paths and stamps alternate, with a zero byte after each but the last. For the path "/a",
    // `path_end` is 2, the 33 stamp bytes fill 66 hex digits from 3 to 68, `stamp_end` is 69 and
    // the next path starts at 70.
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype path_end = all.indexOf('\0', at);
        if (path_end < 0)
            break;
        // The last stamp has no separator after it, so it ends where the bytes end.
        qsizetype stamp_end = all.indexOf('\0', path_end + 1);
        if (stamp_end < 0)
            stamp_end = all.size();
        const QString path = QString::fromUtf8(all.constData() + at, path_end - at);
        // This is a view into `all`, not a copy: `all` must stay unchanged while it is in use.
        // `fromHex` then makes bytes of its own.
        const QByteArray hex = QByteArray::fromRawData(all.constData() + path_end + 1, stamp_end - path_end - 1);
        at = stamp_end + 1;
        const auto key = wanted.constFind(path);
        if (key == wanted.cend()) {
            scan.others << path;
            continue;
        }
        if (const auto state = state_from(QByteArray::fromHex(hex)))
            scan.states.insert(*key, *state);
    }
    // Set even when the range held no rows: the folder was read whole and simply has no entries.
    scan.listed_all = true;
    scan.below = common;
    return scan;
}

// Reads also run in a transaction, so that a run of single lookups sees the index in one state.
// `row` may already have seen earlier items when a later one fails, or all of them when the commit
// does, so callers should drop what they gathered on false. `row` must not call back into `each`
// or `write_each`, since SQLite does not nest transactions.
bool LibraryIndex::each(const QString& sql, qsizetype count, const std::function<void(QSqlQuery&, qsizetype)>& bind,
                        const std::function<void(QSqlQuery&, qsizetype)>& row)
{
    if (!usable_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        failed(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    // Keeps the driver from caching rows already passed, which matters for a whole folder of
    // blobs; `row` can then only step ahead with `next()`.
    q.setForwardOnly(true);
    q.prepare(sql);
    // The statement is prepared once and run for each item. Qt starts counting positional values
    // afresh after each `exec`, so `bind` has to add all of them every time.
    for (qsizetype i = 0; i < count; ++i) {
        bind(q, i);
        if (!q.exec()) {
            // The error is copied before the query is finished and the transaction rolled back.
            // `failed` comes last because it may replace a damaged database, which must not happen
            // with the transaction open.
            const QSqlError error = q.lastError();
            q.finish();
            db.rollback();
            failed(error);
            return false;
        }
        if (row)
            row(q, i);
        q.finish();
    }
    return commit(db);
}

// With more than 64 keys, `path` is added as the last column, so callers can count their own
// columns from 0 either way. `other` sees only rows that also meet `where`, and is not called at
// all for 64 keys or fewer.
bool LibraryIndex::rows_of(const QString& from, const QStringList& keys, const QString& columns,
                           const QString& where, const QVariantList& binds,
                           const std::function<void(const QSqlQuery&, const QString& key)>& row,
                           const std::function<void(const QString& key)>& other, QString* below)
{
    // The brackets keep a condition with OR in it from reaching past the path test. Its
    // placeholders come after those for the path, so `binds` are added last in both forms below.
    const QString also = where.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(where);
    // A few files one by one; a folder's worth through one pass over the
    // range of paths they share, which costs a fraction of a query per file.
    if (keys.size() <= 64) {
        return each(QStringLiteral("SELECT %1 FROM %2 WHERE path = ?%3").arg(columns, from, also), keys.size(),
                    [&](QSqlQuery& q, qsizetype i) {
                        q.addBindValue(keys.at(i));
                        for (const QVariant& v : binds)
                            q.addBindValue(v);
                    },
                    [&](QSqlQuery& q, qsizetype i) {
                        if (q.next())
                            row(q, keys.at(i));
                    });
    }
    const QString common = common_folder(keys);
    // Set only for the pass over a range; after single lookups the caller's string is as it was.
    if (below)
        *below = common;
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    // Keys on several drives share no folder: every entry is looked at.
    const bool whole = common.isEmpty();
    const auto [low, high] = range_below(common);
    const QString sql = whole ? QStringLiteral("SELECT %1, path FROM %2 WHERE 1%3").arg(columns, from, also)
                              : QStringLiteral("SELECT %1, path FROM %2 WHERE path >= ? AND path < ?%3")
                                    .arg(columns, from, also);
    return each(sql, 1,
                [&](QSqlQuery& q, qsizetype) {
                    if (!whole) {
                        q.addBindValue(low);
                        q.addBindValue(high);
                    }
                    for (const QVariant& v : binds)
                        q.addBindValue(v);
                },
                [&](QSqlQuery& q, qsizetype) {
                    // The place of `path` depends on the columns asked for: 1 when only the genre
                    // is read, 6 for the six columns of `entries`.
                    const int path_column = q.record().count() - 1;
                    while (q.next()) {
                        const QString path = q.value(path_column).toString();
                        // The caller's own copy of the key goes on: the row's
                        // is let go at once.
                        if (const auto key = wanted.constFind(path); key != wanted.cend())
                            row(q, *key);
                        else if (other)
                            other(path);
                    }
                });
}

namespace {

// A row as the driver hands it over.
struct RawEntry {
    QString key;
    QByteArray stamp;
    // The same -1 as in CoverFacts: a file without a cover.
    qint64 cover = -1;
    QString mime;
    QVariant duration;
    QVariant audio;
    QByteArray record;
};

// What a row reads back as; none for one that does not read back whole.
std::optional<IndexedFile> entry_from(const RawEntry& r, bool records, TextShare* share)
{
    // A row is dropped whole if its stamp, its record (when asked for) or its audio cells do not
    // read back. A record that was not asked for counts as an empty one, not as a broken one.
    const auto state = state_from(r.stamp);
    auto record = records ? record_from(r.record, share) : std::optional<TagRecord>(TagRecord{});
    bool broken = !state || !record;
    IndexedFile file;
    file.cover = {r.cover, r.mime};
    // The stamp's flags tell which parts were read: an empty duration
    // (a file no reader could time) may come back as NULL.
    if (state && state->duration)
        file.duration = r.duration.toString();
    file.audio = cells_from(r.audio, &broken);
    if (broken)
        return std::nullopt;
    file.stamp = state->stamp;
    file.record = std::move(*record);
    return file;
}

// Rows read one after another and decoded batch by batch while the next
// are read.
struct EntryBatch {
    // Filled by the reading thread before the batch is posted, and not touched by it again until
    // `decoded` is true.
    std::vector<RawEntry> rows;
    // One place for each row, at the same index; none for a row that was broken.
    std::vector<std::optional<IndexedFile>> files;
    // Stored with release order after the last row is decoded and loaded with acquire order, so a
    // thread that sees true may free the blobs.
    std::atomic<bool> decoded{false};
};

} // namespace

QHash<QString, IndexedFile> LibraryIndex::entries(const QStringList& keys, bool records, StateScan* scan, bool audio)
{
    // The rows come from the driver on this thread (the connection's);
    // decoding them, the dearer part of a large folder, runs on helpers
    // meanwhile. This thread lets go of the blobs of decoded batches itself,
    // so their memory makes room for the next rows without a lock shared
    // with the helpers.
    constexpr std::size_t batch_rows = 256;
    std::deque<EntryBatch> batches; // a batch keeps its place while more are added
    std::size_t posted = 0;
    std::size_t released = 0;
    // One worker is left out for this thread, which is busy reading: 8 give 7 helpers, and 1 still
    // gives 1. For 64 keys or fewer no helpers are asked for.
    WorkLine decoders(keys.size() > 64 ? std::max(1, default_workers() - 1) : 0);
    const auto post = [&] {
        EntryBatch* batch = &batches[posted++];
        decoders.post([batch, records] {
            batch->files.resize(batch->rows.size());
            // One per batch, so helpers never share it and need no lock; repeated texts are shared
            // within a batch only.
            TextShare share;
            for (std::size_t i = 0; i < batch->rows.size(); ++i)
                batch->files[i] = entry_from(batch->rows[i], records, &share);
            batch->decoded.store(true, std::memory_order_release);
        });
    };
    const auto release_decoded = [&] {
        // Goes in order and stops at the first batch not yet decoded, even if later ones are done;
        // those are freed on a later call. Keys stay, as the result needs them.
        for (; released < posted && batches[released].decoded.load(std::memory_order_acquire); ++released) {
            for (RawEntry& row : batches[released].rows) {
                row.record = {};
                row.audio = {};
            }
        }
    };
    QStringList others;
    QString below;
    // The join finds only paths present in both tables, which is why `store` and `drop` always
    // change the two together. Parts not wanted are selected as NULL, so their blobs are not
    // fetched and the column numbers stay the same.
    const bool read = rows_of(
        QStringLiteral("files JOIN details USING (path)"), keys,
        QStringLiteral("stamp, cover, cover_mime, duration, %1, %2")
            .arg(audio ? QStringLiteral("audio") : QStringLiteral("NULL"),
                 records ? QStringLiteral("record") : QStringLiteral("NULL")),
        {}, {},
        [&](const QSqlQuery& q, const QString& key) {
            // A batch is posted when the next row finds it full, so the one being filled is never
            // with a helper. With 600 rows, the first two go out at rows 257 and 513, and the last
            // 88 after the read.
            if (batches.empty() || batches.back().rows.size() == batch_rows) {
                if (!batches.empty())
                    post();
                release_decoded();
                batches.emplace_back().rows.reserve(batch_rows);
            }
            batches.back().rows.push_back({key, q.value(0).toByteArray(), q.value(1).toLongLong(),
                                           q.value(2).toString(), q.value(3), audio ? q.value(4) : QVariant(),
                                           records ? q.value(5).toByteArray() : QByteArray()});
        },
        [&](const QString& key) { others << key; }, &below);
    while (posted < batches.size())
        post();
    // Must come before both the early return and the loop below: helpers hold pointers into
    // `batches`, and the loop reads `files` without looking at `decoded`.
    decoders.finish();
    if (!read)
        return {};
    if (scan) {
        *scan = {};
        // A few keys are looked up one by one: the folder was not read whole.
        scan->listed_all = keys.size() > 64;
        scan->below = below;
        scan->others = std::move(others);
    }
    QHash<QString, IndexedFile> found;
    found.reserve(keys.size());
    for (EntryBatch& batch : batches) {
        for (std::size_t i = 0; i < batch.rows.size(); ++i) {
            if (batch.files[i])
                found.insert(batch.rows[i].key, std::move(*batch.files[i]));
        }
    }
    return found;
}

// All statements run for item 0, then all for item 1, and so on. One failure rolls back every
// item, so the two tables cannot come apart.
bool LibraryIndex::write_each(const QStringList& sqls, qsizetype count,
                              const std::function<void(QSqlQuery&, int, qsizetype)>& bind)
{
    if (!usable_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        failed(db.lastError());
        return false;
    }
    std::vector<std::unique_ptr<QSqlQuery>> queries;
    for (const QString& sql : sqls) {
        queries.push_back(std::make_unique<QSqlQuery>(db));
        queries.back()->prepare(sql);
    }
    for (qsizetype i = 0; i < count; ++i) {
        for (std::size_t n = 0; n < queries.size(); ++n) {
            QSqlQuery& q = *queries[n];
            bind(q, int(n), i);
            if (!q.exec()) {
                // `q` refers into `queries`, so its error has to be copied before they are
                // cleared. They are cleared first so that no statement is open during the
                // rollback.
                const QSqlError error = q.lastError();
                queries.clear();
                db.rollback();
                failed(error);
                return false;
            }
        }
    }
    queries.clear();
    return commit(db);
}

// Rows are replaced whole, not merged: an entry given without its duration or audio cells loses
// those kept before, so a caller has to pass on the parts it wants to keep.
bool LibraryIndex::store(const QHash<QString, IndexedFile>& files)
{
    if (files.isEmpty())
        return usable_;
    const QStringList keys = files.keys();
    return write_each({QStringLiteral("INSERT OR REPLACE INTO files (path, stamp, cover, bpm, has_bpm, camelot, has_key,"
                                      " genre) VALUES (?,?,?,?,?,?,?,?)"),
                       QStringLiteral("INSERT OR REPLACE INTO details (path, record, cover_mime, duration, audio)"
                                      " VALUES (?,?,?,?,?)")},
                      keys.size(), [&](QSqlQuery& q, int statement, qsizetype i) {
                          const IndexedFile& f = files[keys.at(i)];
                          q.addBindValue(keys.at(i));
                          if (statement == 0) {
                              const QString bpm = f.record.value(QStringLiteral("bpm"));
                              const QString key = f.record.value(QStringLiteral("key"));
                              // The order here must follow the column list above, after the path.
                              // `bpm` and `has_bpm` answer different questions: "128,5" gives
                              // 128.5 and 1, "fast" gives NULL and 1, blank text NULL and 0. So
                              // "fast" meets no tempo bound, yet does not count as missing. The
                              // key's two columns work the same way.
                              for (const QVariant& v :
                                   {QVariant(stamp_blob(f.stamp, f.duration.has_value(), f.audio.has_value())),
                                    QVariant(qint64(f.cover.bytes)), bpm_number(bpm), QVariant(blank(bpm) ? 0 : 1),
                                    camelot_of(key), QVariant(blank(key) ? 0 : 1),
                                    QVariant(f.record.value(QStringLiteral("genre")))})
                                  q.addBindValue(v);
                          } else {
                              for (const QVariant& v : {QVariant(blob_of(f.record)), QVariant(f.cover.mime),
                                                        text_or_null(f.duration), cells_blob(f.audio)})
                                  q.addBindValue(v);
                          }
                      });
}

bool LibraryIndex::drop(const QStringList& keys)
{
    if (keys.isEmpty())
        return usable_;
    return write_each({QStringLiteral("DELETE FROM files WHERE path = ?"), QStringLiteral("DELETE FROM details WHERE path = ?")},
                      keys.size(), [&](QSqlQuery& q, int, qsizetype i) { q.addBindValue(keys.at(i)); });
}

namespace {

// The part of the query SQLite does not answer: the genre's letter case and
// blanks are Unicode's.
bool genre_matches(const IndexQuery& query, const QString& genre)
{
    // Asking for a missing genre together with a genre text matches nothing, since a blank genre
    // cannot contain the text.
    if (query.missing.contains(QStringLiteral("genre")) && !blank(genre))
        return false;
    return query.genre.isEmpty() || genre.contains(query.genre, Qt::CaseInsensitive);
}

} // namespace

// Has to give the same answer as `matching` for the same file, so a change to a filter belongs in
// both. All conditions must hold, and both tempo bounds are inclusive.
bool query_matches(const IndexQuery& query, const TagRecord& record, const CoverFacts& cover)
{
    // The values as a row stores them (store), compared as matching's
    // conditions compare them: a tempo or key that reads as none meets no
    // bound.
    const QString bpm_text = record.value(QStringLiteral("bpm"));
    const QString key = record.value(QStringLiteral("key"));
    const QVariant bpm = bpm_number(bpm_text);
    if ((query.bpm_low || query.bpm_high) && bpm.isNull())
        return false;
    if ((query.bpm_low && bpm.toDouble() < *query.bpm_low) || (query.bpm_high && bpm.toDouble() > *query.bpm_high))
        return false;
    if (!query.camelot.isEmpty()) {
        const QVariant camelot = camelot_of(key);
        // Both sides are turned into Camelot codes, so different notations of one key are equal. A
        // query text that names no key matches no file.
        if (camelot.isNull() || camelot != camelot_of(query.camelot))
            return false;
    }
    const bool lacks_bpm = query.missing.contains(QStringLiteral("bpm"));
    const bool lacks_key = query.missing.contains(QStringLiteral("key"));
    const bool lacks_cover = query.missing.contains(QStringLiteral("cover"));
    if ((lacks_bpm && !blank(bpm_text)) || (lacks_key && !blank(key)) || (lacks_cover && cover.present()))
        return false;
    return genre_matches(query, record.value(QStringLiteral("genre")));
}

std::optional<QStringList> LibraryIndex::matching(const QStringList& keys, const IndexQuery& query)
{
    // What SQLite can tell is asked there, so only matching rows come back.
    QStringList where;
    QVariantList binds;
    // A NULL tempo or key makes these comparisons neither true nor false in SQL, and the row is
    // left out, as `query_matches` does with its null checks.
    if (query.bpm_low) {
        where << QStringLiteral("bpm >= ?");
        binds << *query.bpm_low;
    }
    if (query.bpm_high) {
        where << QStringLiteral("bpm <= ?");
        binds << *query.bpm_high;
    }
    if (!query.camelot.isEmpty()) {
        where << QStringLiteral("camelot = ?");
        binds << camelot_of(query.camelot).toString();
    }
    // "genre" has no condition here because `genre_matches` tests it on the rows that come back.
    // Several missing parts are joined with AND: a file must lack all of them.
    for (const QString& part : query.missing) {
        if (part == QLatin1String("bpm"))
            where << QStringLiteral("has_bpm = 0");
        else if (part == QLatin1String("key"))
            where << QStringLiteral("has_key = 0");
        else if (part == QLatin1String("cover"))
            where << QStringLiteral("cover < 0");
    }
    QSet<QString> hits;
    const bool read = rows_of(QStringLiteral("files"), keys, QStringLiteral("genre"),
                              where.join(QStringLiteral(" AND ")), binds, [&](const QSqlQuery& q, const QString& key) {
                                  if (genre_matches(query, q.value(0).toString()))
                                      hits.insert(key);
                              });
    // None means the index could not be asked; an empty list means it was, and nothing matched.
    if (!read)
        return std::nullopt;
    QStringList matched;
    // Rows arrive in no set order, so the caller's list is walked again to restore its order. Keys
    // without an entry drop out here just like those that do not match.
    for (const QString& key : keys) {
        if (hits.contains(key))
            matched << key;
    }
    return matched;
}

} // namespace selvane
