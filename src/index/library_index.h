#pragma once
// The library index: what this program read from each file (its tag record,
// whether it has a cover, the list's duration, the File Info table's audio
// cells), kept between runs in one SQLite database for all folders, so a
// collection of tens of thousands of tracks opens without reading every file
// again. It is never the source of truth: an entry counts only while the
// file's size, modification time, status-change time and inode are what they
// were when it was read, and a database that is damaged or of another format
// is replaced by an empty one and filled again from the files.
//
// SQLite's write-ahead log lets the window and several command-line runs use
// it at once; every change is one transaction, so a crash leaves the index as
// it was before or after it.
#include "core/file_stamp.h"
#include "tags/tag_record.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace selvane {

// The path the index keys a file by: absolute and cleaned, links as given.
QString index_key(const QString& path);
// The folder part of a path with '/' separators, a root with its slash,
// "." for a bare name; index_key of it is the folder's key.
QStringView folder_of(QStringView path);

// The front cover as `tags show` describes it: its size and image type;
// bytes -1 for a file without one.
struct CoverFacts {
    qint64 bytes = -1;
    QString mime;
    bool present() const { return bytes >= 0; }
    bool operator==(const CoverFacts&) const = default;
};

// What the index holds of a file. The parts read only by some readers stay
// empty until one of them has read them.
struct IndexedFile {
    FileStamp stamp;
    TagRecord record;
    CoverFacts cover;
    std::optional<QString> duration;  // the list's "m:ss", empty when unknown
    std::optional<QStringList> audio; // the File Info table's audio cells
};

// An entry's stamp and which of the optional parts it holds.
struct EntryState {
    FileStamp stamp;
    bool duration = false;
    bool audio = false;
};

// The states of a set of keys. For a folder's worth, the other keys kept
// below the folder they share come along (listed_all), so files gone from
// there are found without another pass.
struct StateScan {
    QHash<QString, EntryState> states;
    bool listed_all = false;
    QString below;      // with its final '/'; empty: the whole index
    QStringList others; // keys below it that were not asked for
};

// The database file everyone uses: "selvane/library.sqlite" in the user's
// cache folder (XDG_CACHE_HOME or ~/.cache here, the platform's own elsewhere).
QString default_index_file();

// Filters of `find`, each left out when unset.
struct IndexQuery {
    std::optional<double> bpm_low;
    std::optional<double> bpm_high;
    QString camelot; // "8A": every notation of the key matches
    QString genre;   // part of the genre, any letter case
    QStringList missing; // of "bpm", "key", "genre", "cover"
};

// Whether a file with this record and cover meets the query: the test
// LibraryIndex::matching makes on its rows, for files read directly.
bool query_matches(const IndexQuery& query, const TagRecord& record, const CoverFacts& cover);

// Why the database could not be opened or a call on it failed. Only a
// damaged one is ever replaced: a database another program holds, or one
// in a folder that refuses writing, is the user's and stays as it is.
enum class IndexFault {
    None,
    Busy,    // held by another connection beyond the wait (SQLITE_BUSY, SQLITE_LOCKED)
    Refused, // cannot be opened or written (read-only, no permission, a full disk, ...)
    Damaged, // no database, or a damaged one (SQLITE_CORRUPT, SQLITE_NOTADB)
};
// The kind of fault that SQLite's result code (QSqlError's native code)
// stands for; the extended codes count as their primary one.
IndexFault index_fault_of(int sqlite_code);

// One open index. It belongs to the thread that made it (a rule of Qt SQL);
// other threads open their own.
class LibraryIndex {
public:
    explicit LibraryIndex(const QString& file = default_index_file());
    ~LibraryIndex();
    LibraryIndex(const LibraryIndex&) = delete;
    LibraryIndex& operator=(const LibraryIndex&) = delete;

    // False when the database could not be opened or made at all; every
    // call then finds nothing and keeps nothing, and callers read the files.
    bool usable() const { return usable_; }
    // Whether opening found a damaged database or one of another format and
    // replaced it by an empty one.
    bool rebuilt() const { return rebuilt_; }
    // The last fault met since opening (the opening's own included), with
    // SQLite's text of it; None while every call went through.
    IndexFault fault() const { return fault_; }
    const QString& fault_text() const { return fault_text_; }

    // The keys of the entries below `folder`, at any depth.
    QStringList paths_under(const QString& folder);
    // For these keys, what is needed to tell whether an entry is fresh
    // without reading it back: its stamp and which parts it has.
    StateScan states(const QStringList& keys);
    // The entries kept for these keys; a key without one is left out, and so
    // is an entry that cannot be read back whole. Without `records`, each
    // comes back with an empty record (the caller has them elsewhere).
    // With `scan`, it also receives the other keys below the folder as
    // states() does (not the states: those are the entries' own), so one
    // pass serves a load. Without `audio`, the File Info cells are
    // left out (the list has no use for them).
    QHash<QString, IndexedFile> entries(const QStringList& keys, bool records = true, StateScan* scan = nullptr,
                                        bool audio = true);
    // Stores or replaces the entries, all in one transaction; false when
    // that failed, and then nothing changed.
    bool store(const QHash<QString, IndexedFile>& files);
    // Forgets the entries, in one transaction.
    bool drop(const QStringList& keys);
    // The keys among `keys` whose entries match the query, in the given
    // order; none when the rows could not be read.
    std::optional<QStringList> matching(const QStringList& keys, const IndexQuery& query);

private:
    bool open();
    bool open_once(bool* foreign);
    bool make_schema();
    bool run(const QString& sql);
    void replace_damaged();
    // Notes the fault of a failed call.
    void note(const QSqlError& error);
    // The same, and a damaged database is made anew.
    void failed(const QSqlError& error);
    // Commits the open transaction, or rolls it back and notes why not.
    bool commit(QSqlDatabase& db);
    // Runs `sql` once per item in one transaction: `bind` gives its values,
    // `row` sees the executed query. False, and rolled back, on a failure.
    bool each(const QString& sql, qsizetype count, const std::function<void(QSqlQuery&, qsizetype)>& bind,
              const std::function<void(QSqlQuery&, qsizetype)>& row);
    // Hands `row` the given columns of each key's entry that also meets
    // `where` (an SQL condition with `binds` for its placeholders), in no set
    // order.
    // `other`, when set, sees the key of each row below the keys' folder
    // that is not one of them; the result then says whether that folder was
    // read whole (false for a few keys, looked up one by one).
    bool rows_of(const QString& from, const QStringList& keys, const QString& columns, const QString& where,
                 const QVariantList& binds, const std::function<void(const QSqlQuery&, const QString& key)>& row,
                 const std::function<void(const QString& key)>& other = {}, QString* below = nullptr);
    // Runs each statement once per item, all in one transaction; `bind`
    // gives the values of statement n for item i.
    bool write_each(const QStringList& sqls, qsizetype count, const std::function<void(QSqlQuery&, int, qsizetype)>& bind);

    QString file_;
    QString connection_;
    bool usable_ = false;
    bool rebuilt_ = false;
    IndexFault fault_ = IndexFault::None;
    QString fault_text_;
};

} // namespace selvane
