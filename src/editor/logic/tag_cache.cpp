#include "editor/logic/tag_cache.h"

#include "core/parallel.h"
#include "index/index_refresh.h"

#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QFile>
#include <QMutexLocker>

#include <memory>
#include <optional>
#include <utility>
#include <vector>


namespace selvane {

// One rebuild's view of the files: the entry each file had when first asked.
class TagCache::Rebuild : public PreparedFiles {
public:
    // `expected`: how many files the rebuild will likely ask for, so that
    // the table does not grow step by step during it.
    Rebuild(TagCache& cache, qsizetype expected, quint64 checked) : cache_(cache), checked_(checked)
    {
        seen_.reserve(expected);
    }

    const PreparedFile& at(const QString& path) override
    {
        EntryPtr& entry = seen_[path];
        if (!entry)
            entry = cache_.checked_or_current(path, checked_);
        return entry->file;
    }

private:
    TagCache& cache_;
    quint64 checked_;
    QHash<QString, EntryPtr> seen_;
};

TagCache::TagCache(Reader reader, bool through_index)
    : reader_(reader ? std::move(reader) : Reader(read_tags)), use_index_(through_index)
{
}

TagCache::EntryPtr TagCache::current(const QString& path)
{
    EntryPtr known;
    {
        QMutexLocker lock(&mutex_);
        known = entries_.value(path);
    }
    // The entry is never changed, so its stamp is compared without the lock.
    QByteArray local = known ? known->local_path : QFile::encodeName(path);
    const std::optional<FileStamp> stamp = file_stamp(path, local);
    if (stamp && known && known->stamp == *stamp)
        return known;
    {
        QMutexLocker lock(&mutex_);
        ++reads_;
    }
    // Read outside the lock so workers do not wait on each other's disk. The
    // stamp was taken before the read, so a write during it shows next time.
    auto fresh = std::make_shared<Entry>();
    fresh->local_path = std::move(local);
    fresh->file = prepare_file(path, reader_(path));
    QMutexLocker lock(&mutex_);
    if (stamp) {
        fresh->stamp = *stamp;
        entries_.insert(path, fresh);
    } else {
        entries_.remove(path);
    }
    return fresh;
}

TagCache::EntryPtr TagCache::checked_or_current(const QString& path, quint64 checked)
{
    if (checked != 0) {
        QMutexLocker lock(&mutex_);
        const EntryPtr known = entries_.value(path);
        if (known && known->checked_in == checked)
            return known;
    }
    return current(path);
}

TagRecord TagCache::tags(const QString& path)
{
    return current(path)->file.record;
}

QHash<QString, QString> TagCache::prefetch(const QStringList& paths)
{
    if (use_index_ && thread_index())
        return prefetch_indexed(paths);
    parallel_for(paths.size(), [&](qsizetype i) { current(paths.at(i)); });
    return {};
}

TagCache::KeptFirst TagCache::prefetch_kept(const QStringList& paths)
{
    if (!use_index_ || !thread_index())
        return {prefetch(paths), {}, {}};
    KeptFirst out;
    out.durations = refresh_through_index(paths, RefreshMode::KeptFirst, &out);
    {
        QMutexLocker lock(&mutex_);
        kept_first_ = out.unread.isEmpty() ? 0 : just_checked_;
        out.load = kept_first_;
    }
    // Rows of files not read yet show no length rather than wait for one.
    for (const QString& path : std::as_const(out.unread))
        out.durations.insert(path, out.durations.value(path));
    return out;
}

QHash<QString, QString> TagCache::prefetch_indexed(const QStringList& paths)
{
    return refresh_through_index(paths, RefreshMode::Entries, nullptr);
}

QHash<QString, QString> TagCache::refresh_through_index(const QStringList& paths, RefreshMode mode, KeptFirst* kept)
{
    IndexReaders readers = default_index_readers();
    readers.record = [this](const QString& path) {
        {
            QMutexLocker lock(&mutex_);
            ++reads_;
        }
        return reader_(path);
    };
    // The files' folders: what another program removed or renamed there
    // loses its entry.
    QStringList folders;
    for (const QString& path : paths) {
        const QStringView folder = folder_of(path);
        if (folders.isEmpty() || folders.back() != folder)
            folders << folder.toString();
    }
    folders.removeDuplicates();
    IndexRefresh fresh = refresh_index(*thread_index(), paths, readers, folders, mode);
    // Files the index does not know yet are listed with an empty record
    // until they are read.
    for (const QString& path : std::as_const(fresh.unread)) {
        if (fresh.files.contains(path))
            continue;
        fresh.files.insert(path, IndexedFile{});
        if (kept)
            kept->unknown.insert(path);
    }
    if (kept)
        kept->unread = std::move(fresh.unread);
    quint64 checked = 0;
    {
        QMutexLocker lock(&mutex_);
        checked = ++prefetches_;
    }
    return keep_entries(fresh.files, checked);
}

QHash<QString, IndexedFile> TagCache::read_through_index(const QStringList& unread, const IndexReaders& readers)
{
    LibraryIndex index;
    return refresh_index(index, unread, readers).files;
}

QHash<QString, QString> TagCache::adopt(const QHash<QString, IndexedFile>& read, quint64 load)
{
    {
        QMutexLocker lock(&mutex_);
        if (load != 0 && load == kept_first_)
            kept_first_ = 0;
    }
    return keep_entries(read, 0);
}

QHash<QString, QString> TagCache::keep_entries(const QHash<QString, IndexedFile>& files, quint64 checked)
{
    QHash<QString, QString> durations;
    durations.reserve(files.size());
    std::vector<std::pair<QString, EntryPtr>> made(static_cast<std::size_t>(files.size()));
    std::vector<const QString*> keys;
    keys.reserve(made.size());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        keys.push_back(&it.key());
        if (it->duration)
            durations.insert(it.key(), *it->duration);
    }
    // Preparing a record (lower-casing, sort numbers) is the dearer part of
    // a large folder once nothing is read: side by side.
    parallel_for(qsizetype(keys.size()), [&](qsizetype i) {
        const QString& path = *keys[std::size_t(i)];
        const IndexedFile& file = *files.constFind(path);
        auto entry = std::make_shared<Entry>();
        entry->local_path = QFile::encodeName(path);
        entry->stamp = file.stamp;
        entry->file = prepare_file(path, file.record);
        entry->checked_in = checked;
        made[std::size_t(i)] = {path, std::move(entry)};
    });
    QMutexLocker lock(&mutex_);
    for (auto& [path, entry] : made)
        entries_.insert(path, std::move(entry));
    if (checked != 0)
        just_checked_ = checked;
    return durations;
}

TagSource TagCache::source()
{
    return [this](const QString& path) { return tags(path); };
}

TagSource TagCache::rebuild_source()
{
    return rebuild_view().tags;
}

TagCache::RebuildView TagCache::rebuild_view()
{
    qsizetype known = 0;
    {
        QMutexLocker lock(&mutex_);
        known = entries_.size();
    }
    quint64 checked = 0;
    {
        // Only the rebuild right after a prefetch: a later one (a keystroke)
        // looks at the disk again.
        QMutexLocker lock(&mutex_);
        checked = std::exchange(just_checked_, 0);
        if (checked == 0)
            checked = kept_first_;
    }
    auto rebuild = std::make_shared<Rebuild>(*this, known, checked);
    return {PreparedSource{rebuild}, [rebuild](const QString& path) { return rebuild->at(path).search; }};
}

void TagCache::forget(const QString& path)
{
    QMutexLocker lock(&mutex_);
    entries_.remove(path);
}

void TagCache::clear()
{
    QMutexLocker lock(&mutex_);
    entries_.clear();
    kept_first_ = 0;
}

long long TagCache::reads() const
{
    QMutexLocker lock(&mutex_);
    return reads_;
}

DurationCache::DurationCache(Reader reader) : reader_(reader ? std::move(reader) : Reader(_get_duration)) {}

void DurationCache::seed(const QHash<QString, QString>& texts)
{
    QMutexLocker lock(&mutex_);
    texts_.insert(texts);
}

QString DurationCache::duration(const QString& path)
{
    {
        QMutexLocker lock(&mutex_);
        const auto it = texts_.constFind(path);
        if (it != texts_.cend())
            return *it;
    }
    const QString text = reader_(path);
    QMutexLocker lock(&mutex_);
    texts_.insert(path, text);
    return text;
}

void DurationCache::prefetch(const QStringList& paths)
{
    QStringList missing;
    {
        QMutexLocker lock(&mutex_);
        for (const QString& p : paths)
            if (!texts_.contains(p))
                missing << p;
    }
    parallel_for(missing.size(), [&](qsizetype i) { duration(missing.at(i)); });
}

void DurationCache::clear()
{
    QMutexLocker lock(&mutex_);
    texts_.clear();
}

} // namespace selvane
