// Opening the library index, and what its failures mean: a database that
// is busy, locked or read-only is told from a damaged one, and only a
// damaged one (or one of another program or format) is made anew.
#include "index/library_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace selvane {

namespace {

// "SLVI" in the database header: a file of this program, not just any
// SQLite database that happens to lie there.
constexpr int kApplicationId = 0x534C5649;
// The layout of the tables and what the readers put in them; another number
// is another format, replaced. 5: the covers, several values, fractional
// tempos and MP4 keys of the formats read through TagLib, which the entries
// of 4 lack and their unchanged stamps would keep. 6: the File Info cells'
// exact sample rates ("44.1 kHz"), and an MP3's time and bit rate from its
// frames (a cut file's 0:23, not its header's 1:00) in them and in the list's
// duration. 7: an MP3's or WAV's cover is never a back cover, which 6 took
// for the cover of a file without a front cover.
constexpr int kFormat = 7;

} // namespace

IndexFault index_fault_of(int sqlite_code)
{
    // The low byte is the primary code; the rest tells the case apart
    // (SQLITE_BUSY_SNAPSHOT, SQLITE_READONLY_DBMOVED, ...).
    switch (sqlite_code & 0xff) {
    case 0:
        return IndexFault::None;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return IndexFault::Busy;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return IndexFault::Damaged;
    default: // SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_PERM, SQLITE_IOERR, SQLITE_FULL, ...
        return IndexFault::Refused;
    }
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
    note(query.lastError());
    return false;
}

void LibraryIndex::note(const QSqlError& error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    // A failure without SQLite's code (the driver's own) is not taken for
    // damage: only SQLite itself can tell that the file is no database.
    fault_ = numeric ? index_fault_of(code) : IndexFault::Refused;
    if (fault_ == IndexFault::None)
        fault_ = IndexFault::Refused;
    fault_text_ = error.text();
}

bool LibraryIndex::make_schema()
{
    return run(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)) &&
           run(QStringLiteral("PRAGMA user_version = %1").arg(kFormat)) &&
           // What tells an entry's freshness and answers `find`, small rows in
           // path order, apart from what a load reads back: a folder's stamps
           // are a short walk through few pages.
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, stamp BLOB NOT NULL,"
                              " cover INTEGER NOT NULL, bpm REAL, has_bpm INTEGER, camelot TEXT, has_key INTEGER,"
                              " genre TEXT) WITHOUT ROWID")) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS details (path TEXT PRIMARY KEY, record BLOB NOT NULL,"
                              " cover_mime TEXT, duration TEXT, audio BLOB) WITHOUT ROWID"));
}

bool LibraryIndex::open()
{
    QDir().mkpath(QFileInfo(file_).path());
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool foreign = false;
        if (open_once(&foreign)) {
            fault_ = IndexFault::None;
            fault_text_.clear();
            return true;
        }
        QSqlDatabase::removeDatabase(connection_);
        // Only what cannot be trusted is replaced. A database held by another
        // program (its writer beyond the wait, a lock of its own) or in a
        // folder that refuses writing stays: it is the other program's now
        // and the user's later, and this run reads the files instead.
        if (attempt > 0 || !(foreign || fault_ == IndexFault::Damaged))
            break;
        replace_damaged();
    }
    return false;
}

bool LibraryIndex::open_once(bool* foreign)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(file_);
    // Another process's transaction is waited for, not taken as a failure.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        note(db.lastError());
        return false;
    }
    bool ok = false;
    {
        QSqlQuery q(db);
        const bool read = q.exec(QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id),"
                                                " (SELECT user_version FROM pragma_user_version),"
                                                " (SELECT count(*) FROM sqlite_master),"
                                                " (SELECT journal_mode FROM pragma_journal_mode)")) &&
                          q.next();
        if (!read)
            note(q.lastError());
        if (read) {
            const int app = q.value(0).toInt();
            const int format = q.value(1).toInt();
            const int tables = q.value(2).toInt();
            const bool wal = q.value(3).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            q.finish();
            const bool fresh = app == 0 && format == 0 && tables == 0;
            *foreign = !fresh && (app != kApplicationId || format != kFormat);
            // Nothing is written to a database that is set up already: its
            // reads go on in the write-ahead log while another program
            // writes, where a write would wait for it and fail.
            ok = !*foreign && (wal || run(QStringLiteral("PRAGMA journal_mode = WAL"))) &&
                 run(QStringLiteral("PRAGMA synchronous = NORMAL")) &&
                 // A load reads tens of megabytes of rows: mapped, not
                 // copied in 4 KB reads; and the log is cut back after
                 // a large store instead of keeping its largest size.
                 run(QStringLiteral("PRAGMA mmap_size = 1073741824")) &&
                 run(QStringLiteral("PRAGMA journal_size_limit = 4194304")) && (tables >= 2 || make_schema()) &&
                 // Reads the table's last page: a cut-off file fails here;
                 // damage elsewhere shows when it is read, and then the
                 // database is made anew all the same.
                 run(QStringLiteral("SELECT max(path) FROM files")) &&
                 run(QStringLiteral("SELECT max(path) FROM details"));
        }
    }
    if (!ok)
        db.close();
    return ok;
}

void LibraryIndex::replace_damaged()
{
    rebuilt_ = true;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(file_ + suffix);
}

bool LibraryIndex::commit(QSqlDatabase& db)
{
    if (db.commit())
        return true;
    const QSqlError error = db.lastError();
    db.rollback();
    failed(error);
    return false;
}

void LibraryIndex::failed(const QSqlError& error)
{
    note(error);
    if (fault_ != IndexFault::Damaged)
        return;
    // A damaged database found while in use: start over empty, so the next
    // reads fill it from the files instead of trusting any of it.
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
    replace_damaged();
    usable_ = open();
}

} // namespace selvane
