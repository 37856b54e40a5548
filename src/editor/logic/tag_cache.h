#pragma once
// Tag records of listed files, kept between rebuilds of the list. A filter
// keystroke asks for the tags of every file up to four times; reading them
// from disk each time freezes the window on a large collection. An entry is
// used only while the file's size and modification time are what they were
// when it was read, so a file rewritten by any program is read again at the
// next rebuild and the list shows exactly what reading every time would.
#include "editor/logic/file_list.h"
#include "tags/tag_record.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>

namespace selvane {

class TagCache {
public:
    using Reader = std::function<TagRecord(const QString& path)>;

    // `reader` is read_tags unless a caller supplies its own.
    explicit TagCache(Reader reader = {});

    // The file's record: from the cache while its size and modification time
    // are unchanged, else read anew (and kept). A file that cannot be
    // examined is read every time and not kept. Safe from any thread.
    TagRecord tags(const QString& path);

    // A TagSource for the list functions, bound to this cache.
    TagSource source();
    // The same for one rebuild of the list: each file is looked at once
    // however often filter, sort, colours and statistics ask. Not shared
    // between threads; make a new one for every rebuild.
    TagSource rebuild_source();
    // What one rebuild of the list asks for: the records and the filter's
    // search text, each file looked at once. Not shared between threads.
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
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t mtime_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        TagRecord record;
    };

    Reader reader_;
    mutable QMutex mutex_;
    QHash<QString, Entry> entries_;
    long long reads_ = 0;
};

// Duration texts of listed files by path, filled while rows are built and
// emptied at every full rebuild of the list. An empty result is kept too.
class DurationCache {
public:
    using Reader = std::function<QString(const QString& path)>;
    explicit DurationCache(Reader reader = {});
    QString duration(const QString& path);
    void clear();

private:
    Reader reader_;
    mutable QMutex mutex_;
    QHash<QString, QString> texts_;
};

} // namespace selvane
