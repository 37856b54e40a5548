#include "index/index_refresh.h"

#include "core/parallel.h"
#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QSet>

#include <vector>

namespace selvane {

IndexReaders default_index_readers()
{
    IndexReaders readers;
    readers.record = read_tags;
    readers.cover = [](const QString& path) { return read_cover(path).has_value(); };
    readers.duration = _get_duration;
    return readers;
}

namespace {

bool has_parts(const IndexedFile& file, const IndexReaders& readers)
{
    return (!readers.duration || file.duration) && (!readers.audio || file.audio);
}

// One file read: every part, with the stamp taken before the reads.
IndexedFile read_file(const QString& path, const FileStamp& stamp, const IndexReaders& readers)
{
    IndexedFile file;
    file.stamp = stamp;
    file.record = readers.record(path);
    if (readers.cover)
        file.cover = readers.cover(path);
    if (readers.duration)
        file.duration = readers.duration(path);
    if (readers.audio)
        file.audio = readers.audio(path);
    return file;
}

} // namespace

IndexRefresh refresh_index(LibraryIndex& index, const QStringList& paths, const IndexReaders& readers,
                           const QStringList& folders)
{
    IndexRefresh out;
    // One status call per file, side by side: on a network share each waits.
    std::vector<std::optional<FileStamp>> now(static_cast<std::size_t>(paths.size()));
    QStringList keys;
    keys.reserve(paths.size());
    for (const QString& path : paths)
        keys << index_key(path);
    parallel_for(paths.size(), [&](qsizetype i) { now[std::size_t(i)] = file_stamp(paths.at(i)); });

    QHash<QString, IndexedFile> kept = index.entries(keys);
    QSet<QString> seen;
    QStringList gone;
    std::vector<qsizetype> to_read;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& key = keys.at(i);
        const auto& stamp = now[std::size_t(i)];
        const auto entry = kept.constFind(key);
        if (!stamp) {
            if (entry != kept.cend() && !seen.contains(key))
                gone << key;
            seen.insert(key);
            continue;
        }
        if (entry != kept.cend() && entry->stamp == *stamp && has_parts(*entry, readers)) {
            out.files.insert(paths.at(i), *entry);
        } else {
            to_read.push_back(i);
            if (!seen.contains(key))
                (entry == kept.cend() ? out.added : out.changed) << key;
        }
        seen.insert(key);
    }

    std::vector<IndexedFile> read(to_read.size());
    parallel_for(qsizetype(to_read.size()), [&](qsizetype n) {
        const qsizetype i = to_read[std::size_t(n)];
        read[std::size_t(n)] = read_file(paths.at(i), *now[std::size_t(i)], readers);
    });
    out.reads = int(to_read.size());

    QHash<QString, IndexedFile> fresh;
    for (std::size_t n = 0; n < to_read.size(); ++n) {
        const qsizetype i = to_read[n];
        out.files.insert(paths.at(i), read[n]);
        // Changed while it was read: what was read may be half of each.
        if (file_stamp(paths.at(i)) == read[n].stamp)
            fresh.insert(keys.at(i), read[n]);
    }
    index.store(fresh);

    for (const QString& folder : folders) {
        const QHash<QString, FileStamp> below = index.stamps_under(index_key(folder));
        for (auto it = below.cbegin(); it != below.cend(); ++it) {
            if (!seen.contains(it.key()) && !file_stamp(it.key())) {
                gone << it.key();
                seen.insert(it.key());
            }
        }
    }
    index.drop(gone);
    out.removed = gone;
    return out;
}

} // namespace selvane
