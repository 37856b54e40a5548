#pragma once
// Tag records of listed files, kept between rebuilds of the list. A filter
// keystroke asks for the tags of every file up to four times; reading them
// from disk each time freezes the window on a large collection. An entry is
// used only while the file's stamp (file_stamp: size, modification and
// status-change time, inode) is what it was when it was read, so a file rewritten by any program is read again at the next rebuild
// and the list shows exactly what reading every time would. Each entry keeps
// the record prepared for the list (search text, sort numbers, statistics),
// formed once per read, so that a keystroke compares what is at hand.
#include "editor/logic/file_list.h"
#include "index/index_refresh.h"
#include "tags/tag_record.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace selvane {

class TagCache {
public:
    using Reader = std::function<TagRecord(const QString& path)>;

    // `reader` is read_tags unless a caller supplies its own. With
    // `through_index`, folder loads go through this thread's library index
    // (the window's cache; a cache with its own reader never should).
    explicit TagCache(Reader reader = {}, bool through_index = false);

    // The file's record: from the cache while its size and modification time
    // are unchanged, else read anew (and kept). A file that cannot be
    // examined is read every time and not kept. Safe from any thread.
    TagRecord tags(const QString& path);
    // Looks at every file side by side, so that the rebuild that follows
    // finds each one fresh in the cache (a new folder reads them all).
    // Through the library index (use_index), only the files whose entries
    // are stale are read, and the durations the index keeps are handed back
    // for the list's DurationCache.
    QHash<QString, QString> prefetch(const QStringList& paths);
    // The window's first step of a folder load, which reads no file: what the
    // index holds, fresh or outdated, for the rebuild that follows, and an
    // empty record for a file it does not know. `unread` names the files to
    // prefetch next (on a worker) before the list is rebuilt again; later
    // looks at an outdated entry read the file as usual. Without the index
    // this is prefetch() and nothing is left unread.
    struct KeptFirst {
        QHash<QString, QString> durations; // "" for a file not read yet
        QStringList unread;
        QSet<QString> unknown; // of them, the files the index held nothing of
        // Until adopt() is given it, every rebuild takes this load's entries
        // as they are, so a keystroke meanwhile does not read the files the
        // worker is reading.
        quint64 load = 0;
    };
    KeptFirst prefetch_kept(const QStringList& paths);
    // The second step, on any thread: reads `unread` through an index
    // connection of its own and stores their entries. It touches no cache, so
    // a worker running it may outlive the window.
    static QHash<QString, IndexedFile> read_through_index(const QStringList& unread, const IndexReaders& readers);
    // The third, on the cache's side: keeps what read_through_index read and
    // hands back the durations. The entries are checked against the disk like
    // any other, so a file saved meanwhile shows its newer state.
    QHash<QString, QString> adopt(const QHash<QString, IndexedFile>& read, quint64 load = 0);

    // A TagSource for the list functions, bound to this cache.
    TagSource source();
    // The same for one rebuild of the list: each file is looked at once
    // however often filter, sort, colours and statistics ask. Not shared
    // between threads; make a new one for every rebuild.
    TagSource rebuild_source();
    // What one rebuild of the list asks for: the records and the filter's
    // search text, each file looked at once and both from the same state of
    // it. `tags` is a PreparedSource, so the list functions also take the
    // prepared parts formed when the file was read. Not shared between
    // threads; make a new one for every rebuild.
    struct RebuildView {
        TagSource tags;
        SearchSource search;
    };
    RebuildView rebuild_view();

    // Drops one file's entry (after this program wrote it) or all entries.
    void forget(const QString& path);
    void clear();

    // How many times the reader ran; for tests and benchmarks.
    long long reads() const;

private:
    // Never changed once made: a newer state of the file is a new entry, so
    // a rebuild may hold one while a worker replaces it.
    struct Entry {
        FileStamp stamp;
        QByteArray local_path; // the path as the file system takes it
        PreparedFile file;
        // The prefetch that checked it against the disk; the rebuild that
        // follows that prefetch takes it without a second look.
        quint64 checked_in = 0;
    };
    using EntryPtr = std::shared_ptr<const Entry>;
    class Rebuild;

    // The entry for the file as it is now: the kept one while its stamp
    // holds, else read anew.
    EntryPtr current(const QString& path);

    // The index's part of prefetch: entries for the files it holds fresh,
    // the rest read and stored there.
    QHash<QString, QString> prefetch_indexed(const QStringList& paths);
    // Runs the index's refresh of `paths` in `mode` and keeps its entries for
    // the rebuild that follows; the durations it holds, by path.
    QHash<QString, QString> refresh_through_index(const QStringList& paths, RefreshMode mode, KeptFirst* kept);
    // Makes and keeps entries of these files; `checked` (when not 0) the
    // prefetch whose rebuild takes them without a look at the disk.
    QHash<QString, QString> keep_entries(const QHash<QString, IndexedFile>& files, quint64 checked);

    // The entry of `path` when the last prefetch checked it, for the rebuild
    // that follows that prefetch (`checked` its number); else current().
    EntryPtr checked_or_current(const QString& path, quint64 checked);

    Reader reader_;
    bool use_index_ = false;
    quint64 prefetches_ = 0;     // under mutex_
    quint64 just_checked_ = 0;   // the prefetch whose entries the next rebuild trusts; under mutex_
    quint64 kept_first_ = 0;     // the kept-first load whose entries every rebuild trusts until adopted; under mutex_
    mutable QMutex mutex_;
    QHash<QString, EntryPtr> entries_;
    long long reads_ = 0;
};

// Duration texts of listed files by path, filled while rows are built and
// emptied at every full rebuild of the list. An empty result is kept too.
class DurationCache {
public:
    using Reader = std::function<QString(const QString& path)>;
    explicit DurationCache(Reader reader = {});
    QString duration(const QString& path);
    // Reads the durations not yet known side by side; nothing when all are.
    void prefetch(const QStringList& paths);
    // Takes durations known from elsewhere (the library index).
    void seed(const QHash<QString, QString>& texts);
    void clear();

private:
    Reader reader_;
    mutable QMutex mutex_;
    QHash<QString, QString> texts_;
};

} // namespace selvane
