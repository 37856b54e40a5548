#include "editor/logic/tag_cache.h"

#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QFile>
#include <QMutexLocker>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#if defined(Q_OS_LINUX) || defined(Q_OS_DARWIN)
#include <sys/stat.h>
#endif

namespace selvane {

namespace {

// Size and modification time in nanoseconds (a rewrite within the same
// millisecond still shows), from one status call; none when the file cannot
// be examined.
std::optional<std::pair<std::int64_t, std::int64_t>> stamp_of(const QString& path)
{
#if defined(Q_OS_LINUX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
#elif defined(Q_OS_DARWIN)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(std::int64_t(st.st_size),
                          std::int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec);
#else
    std::error_code ec;
    const std::filesystem::path p(path.toStdU16String());
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return std::make_pair(static_cast<std::int64_t>(size), static_cast<std::int64_t>(ns));
#endif
}

} // namespace

TagCache::TagCache(Reader reader) : reader_(reader ? std::move(reader) : Reader(read_tags)) {}

TagRecord TagCache::tags(const QString& path)
{
    const auto stamp = stamp_of(path);
    {
        QMutexLocker lock(&mutex_);
        if (stamp) {
            const auto it = entries_.constFind(path);
            if (it != entries_.cend() && it->stamp == Stamp{stamp->first, stamp->second})
                return it->record;
        }
        ++reads_;
    }
    // Read outside the lock so workers do not wait on each other's disk.
    TagRecord record = reader_(path);
    QMutexLocker lock(&mutex_);
    if (stamp)
        entries_.insert(path, Entry{Stamp{stamp->first, stamp->second}, record});
    else
        entries_.remove(path);
    return record;
}

TagSource TagCache::source()
{
    return [this](const QString& path) { return tags(path); };
}

TagSource TagCache::rebuild_source()
{
    auto seen = std::make_shared<QHash<QString, TagRecord>>();
    return [this, seen](const QString& path) {
        const auto it = seen->constFind(path);
        if (it != seen->cend())
            return *it;
        return *seen->insert(path, tags(path));
    };
}

TagCache::RebuildView TagCache::rebuild_view()
{
    TagSource tags = rebuild_source();
    SearchSource search = [tags](const QString& path) { return search_text(tags(path)); };
    return {std::move(tags), std::move(search)};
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
}

long long TagCache::reads() const
{
    QMutexLocker lock(&mutex_);
    return reads_;
}

DurationCache::DurationCache(Reader reader) : reader_(reader ? std::move(reader) : Reader(_get_duration)) {}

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

void DurationCache::clear()
{
    QMutexLocker lock(&mutex_);
    texts_.clear();
}

} // namespace selvane
