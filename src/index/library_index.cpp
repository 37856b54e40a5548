#include "index/library_index.h"

#include "tags/musical_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace selvane {

namespace {

// "SLVI" in the database header: a file of this program, not just any
// SQLite database that happens to lie there.
constexpr int kApplicationId = 0x534C5649;
// The layout of the tables; another number is another format, replaced.
constexpr int kFormat = 2;

// SQLite's codes for a file that is no database or a damaged one.
bool damaged(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

QString record_json(const TagRecord& record)
{
    QJsonObject object;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<TagRecord> record_from(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    TagRecord record;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        record.insert(it.key(), it.value().toString());
    }
    return record;
}

QVariant cells_json(const std::optional<QStringList>& cells)
{
    if (!cells)
        return QVariant(QMetaType::fromType<QString>());
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*cells)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> cells_from(const QVariant& value, bool* broken)
{
    if (value.isNull())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isArray()) {
        *broken = true;
        return std::nullopt;
    }
    QStringList cells;
    for (const QJsonValue& v : doc.array())
        cells << v.toString();
    return cells;
}

QVariant text_or_null(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// The tempo as a number for `find`: the decimal value with blanks around
// it, a comma taken as the point; none for anything else.
QVariant bpm_number(const QString& text)
{
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant(QMetaType::fromType<double>());
}

QVariant camelot_of(const QString& key)
{
    const auto parsed = MusicalKey::parse(key);
    return parsed ? QVariant(parsed->to_camelot()) : QVariant(QMetaType::fromType<QString>());
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The range of keys below `folder`: from "folder/" up to, not including,
// "folder0" ('0' follows '/'), which SQLite compares code point by code
// point like the keys themselves.
std::pair<QString, QString> range_below(const QString& folder)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString end = base;
    end.back() = QLatin1Char('0');
    return {base, end};
}

} // namespace

std::optional<FileStamp> file_stamp(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    FileStamp stamp;
    stamp.size = info.size();
    stamp.mtime_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.ctime_ns = info.birthTime().toMSecsSinceEpoch() * 1000000;
    return stamp;
#else
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = st.st_size;
#ifdef Q_OS_MACOS
    stamp.mtime_ns = std::int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    stamp.ctime_ns = std::int64_t(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    stamp.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    stamp.inode = std::uint64_t(st.st_ino);
    return stamp;
#endif
}

QString index_key(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString default_index_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/selvane/library.sqlite");
}

LibraryIndex::LibraryIndex(const QString& file) : file_(file)
{
    static std::atomic<unsigned> serial{0};
    connection_ = QStringLiteral("selvane-index-%1").arg(serial++);
    usable_ = open();
}

LibraryIndex::~LibraryIndex()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

bool LibraryIndex::run(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (query.exec(sql))
        return true;
    if (damaged(query.lastError()))
        rebuilt_ = true;
    return false;
}

bool LibraryIndex::make_schema()
{
    return run(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)) &&
           run(QStringLiteral("PRAGMA user_version = %1").arg(kFormat)) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS files ("
                              "path TEXT PRIMARY KEY, size INTEGER, mtime INTEGER, ctime INTEGER, inode INTEGER,"
                              "record TEXT NOT NULL, cover INTEGER NOT NULL, cover_mime TEXT, duration TEXT, audio TEXT,"
                              "bpm REAL, has_bpm INTEGER, camelot TEXT, has_key INTEGER, genre TEXT)"));
}

bool LibraryIndex::open()
{
    QDir().mkpath(QFileInfo(file_).path());
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            db.setDatabaseName(file_);
            // Another process's transaction is waited for, not taken as a failure.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (db.open()) {
                QSqlQuery q(db);
                const bool read = q.exec(QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id),"
                                                        " (SELECT user_version FROM pragma_user_version),"
                                                        " (SELECT count(*) FROM sqlite_master)")) &&
                                  q.next();
                if (read) {
                    const int app = q.value(0).toInt();
                    const int format = q.value(1).toInt();
                    const int tables = q.value(2).toInt();
                    q.finish();
                    const bool fresh = app == 0 && format == 0 && tables == 0;
                    ok = (fresh || (app == kApplicationId && format == kFormat)) &&
                         run(QStringLiteral("PRAGMA journal_mode = WAL")) &&
                         run(QStringLiteral("PRAGMA synchronous = NORMAL")) && make_schema() &&
                         // Walks every page of the table: a cut-off file fails here.
                         run(QStringLiteral("SELECT count(*) FROM files"));
                }
            }
            if (!ok)
                db.close();
        }
        if (ok)
            return true;
        QSqlDatabase::removeDatabase(connection_);
        if (attempt == 0)
            replace_damaged();
    }
    return false;
}

void LibraryIndex::replace_damaged()
{
    rebuilt_ = true;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(file_ + suffix);
}

void LibraryIndex::fail()
{
    // A damaged database found while in use: start over empty, so the next
    // reads fill it from the files instead of trusting any of it.
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
    replace_damaged();
    usable_ = open();
}

QHash<QString, FileStamp> LibraryIndex::stamps_under(const QString& folder)
{
    QHash<QString, FileStamp> stamps;
    if (!usable_)
        return stamps;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const auto [low, high] = range_below(folder);
    q.prepare(QStringLiteral("SELECT path, size, mtime, ctime, inode FROM files WHERE path = ? OR (path >= ? AND path < ?)"));
    q.addBindValue(folder);
    q.addBindValue(low);
    q.addBindValue(high);
    if (!q.exec()) {
        if (damaged(q.lastError()))
            fail();
        return {};
    }
    while (q.next()) {
        stamps.insert(q.value(0).toString(), FileStamp{q.value(1).toLongLong(), q.value(2).toLongLong(),
                                                       q.value(3).toLongLong(), q.value(4).toULongLong()});
    }
    return stamps;
}

bool LibraryIndex::each(const QString& sql, qsizetype count, const std::function<void(QSqlQuery&, qsizetype)>& bind,
                        const std::function<void(QSqlQuery&, qsizetype)>& row)
{
    if (!usable_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (qsizetype i = 0; i < count; ++i) {
        bind(q, i);
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            q.finish();
            db.rollback();
            if (damaged(error))
                fail();
            return false;
        }
        if (row)
            row(q, i);
        q.finish();
    }
    return db.commit();
}

bool LibraryIndex::rows_of(const QStringList& keys, const QString& columns,
                           const std::function<void(const QSqlQuery&, const QString& key)>& row)
{
    // A few files one by one; a folder's worth through one pass over the
    // range of paths they share, which costs a fraction of a query per file.
    if (keys.size() <= 64) {
        return each(QStringLiteral("SELECT %1 FROM files WHERE path = ?").arg(columns), keys.size(),
                    [&](QSqlQuery& q, qsizetype i) { q.addBindValue(keys.at(i)); },
                    [&](QSqlQuery& q, qsizetype i) {
                        if (q.next())
                            row(q, keys.at(i));
                    });
    }
    QString common = keys.front().left(keys.front().lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& key : keys) {
        while (!key.startsWith(common))
            common = common.left(common.lastIndexOf(QLatin1Char('/'), common.size() - 2) + 1);
    }
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    // Keys on several drives share no folder: every entry is looked at.
    const bool whole = common.isEmpty();
    const auto [low, high] = range_below(common);
    return each(QStringLiteral("SELECT %1, path FROM files%2")
                    .arg(columns, whole ? QString() : QStringLiteral(" WHERE path >= ? AND path < ?")),
                1,
                [&](QSqlQuery& q, qsizetype) {
                    if (whole)
                        return;
                    q.addBindValue(low);
                    q.addBindValue(high);
                },
                [&](QSqlQuery& q, qsizetype) {
                    const int path_column = q.record().count() - 1;
                    while (q.next()) {
                        const QString path = q.value(path_column).toString();
                        if (wanted.contains(path))
                            row(q, path);
                    }
                });
}

QHash<QString, IndexedFile> LibraryIndex::entries(const QStringList& keys)
{
    QHash<QString, IndexedFile> found;
    found.reserve(keys.size());
    const bool read = rows_of(
        keys, QStringLiteral("size, mtime, ctime, inode, record, cover, cover_mime, duration, audio"),
        [&](const QSqlQuery& q, const QString& key) {
            IndexedFile file;
            file.stamp = {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                          q.value(3).toULongLong()};
            const auto record = record_from(q.value(4).toString());
            bool broken = !record;
            file.cover = {q.value(5).toLongLong(), q.value(6).toString()};
            if (!q.value(7).isNull())
                file.duration = q.value(7).toString();
            file.audio = cells_from(q.value(8), &broken);
            // An entry that cannot be read back whole is no entry.
            if (broken)
                return;
            file.record = *record;
            found.insert(key, std::move(file));
        });
    return read ? found : QHash<QString, IndexedFile>();
}

bool LibraryIndex::store(const QHash<QString, IndexedFile>& files)
{
    if (files.isEmpty())
        return usable_;
    const QStringList keys = files.keys();
    return each(QStringLiteral("INSERT OR REPLACE INTO files (path, size, mtime, ctime, inode, record, cover, cover_mime,"
                               " duration, audio, bpm, has_bpm, camelot, has_key, genre)"
                               " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                keys.size(), [&](QSqlQuery& q, qsizetype i) {
                    const IndexedFile& f = files[keys.at(i)];
                    const QString bpm = f.record.value(QStringLiteral("bpm"));
                    const QString key = f.record.value(QStringLiteral("key"));
                    for (const QVariant& v :
                         {QVariant(keys.at(i)), QVariant(qint64(f.stamp.size)), QVariant(qint64(f.stamp.mtime_ns)),
                          QVariant(qint64(f.stamp.ctime_ns)), QVariant(quint64(f.stamp.inode)),
                          QVariant(record_json(f.record)), QVariant(qint64(f.cover.bytes)), QVariant(f.cover.mime),
                          text_or_null(f.duration),
                          cells_json(f.audio), bpm_number(bpm), QVariant(blank(bpm) ? 0 : 1), camelot_of(key),
                          QVariant(blank(key) ? 0 : 1), QVariant(f.record.value(QStringLiteral("genre")))})
                        q.addBindValue(v);
                }, {});
}

bool LibraryIndex::drop(const QStringList& keys)
{
    if (keys.isEmpty())
        return usable_;
    return each(QStringLiteral("DELETE FROM files WHERE path = ?"), keys.size(),
                [&](QSqlQuery& q, qsizetype i) { q.addBindValue(keys.at(i)); }, {});
}

QStringList LibraryIndex::matching(const QStringList& keys, const IndexQuery& query)
{
    const QString wanted_key = query.camelot.isEmpty() ? QString() : camelot_of(query.camelot).toString();
    const auto matches = [&](const QSqlQuery& q) {
        const QVariant bpm = q.value(0);
        const bool has_bpm = q.value(1).toInt() != 0;
        const QString camelot = q.value(2).toString();
        const bool has_key = q.value(3).toInt() != 0;
        const QString genre = q.value(4).toString();
        const bool cover = q.value(5).toLongLong() >= 0;
        if ((query.bpm_low || query.bpm_high) && bpm.isNull())
            return false;
        if ((query.bpm_low && bpm.toDouble() < *query.bpm_low) || (query.bpm_high && bpm.toDouble() > *query.bpm_high))
            return false;
        if (!query.camelot.isEmpty() && camelot != wanted_key)
            return false;
        if (!query.genre.isEmpty() && !genre.contains(query.genre, Qt::CaseInsensitive))
            return false;
        const auto lacks = [&](const QString& part) {
            if (part == QLatin1String("bpm"))
                return !has_bpm;
            if (part == QLatin1String("key"))
                return !has_key;
            if (part == QLatin1String("genre"))
                return blank(genre);
            return !cover;
        };
        return std::all_of(query.missing.cbegin(), query.missing.cend(), lacks);
    };
    QSet<QString> hits;
    rows_of(keys, QStringLiteral("bpm, has_bpm, camelot, has_key, genre, cover"),
            [&](const QSqlQuery& q, const QString& key) {
                if (matches(q))
                    hits.insert(key);
            });
    QStringList matched;
    for (const QString& key : keys) {
        if (hits.contains(key))
            matched << key;
    }
    return matched;
}

} // namespace selvane
