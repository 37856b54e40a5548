#include "index/index_refresh.h"

#include "core/file_move.h"
#include "core/parallel.h"
#include "tags/general_reader.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include <QSet>

#include <algorithm>

#include <atomic>
#include <future>
#include <memory>

#include <vector>

namespace selvane {

IndexReaders default_index_readers()
{
    IndexReaders readers;
    readers.record = read_tags;
    readers.cover = [](const QString& path) {
        const Cover cover = read_cover(path);
        return cover ? CoverFacts{cover->size(), _image_mime(*cover)} : CoverFacts{};
    };
    readers.duration = _get_duration;
    return readers;
}

namespace {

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
                           const QStringList& folders, RefreshMode mode)
{
    IndexRefresh out;
    // One status call per file, side by side: on a network share each waits.
    std::vector<std::optional<FileStamp>> now(static_cast<std::size_t>(paths.size()));
    QStringList keys;
    keys.reserve(paths.size());
    for (const QString& path : paths)
        keys << index_key(path);
    // The status calls run on workers while this thread, which owns the
    // index's connection, reads the stamps kept.
    auto stamped = std::async(std::launch::async, [&] {
        // A load's files mostly lie in one folder.
        const FolderStamps stamps(paths.isEmpty() ? QString() : folder_of(paths.front()).toString());
        parallel_for(paths.size(), [&](qsizetype i) { now[std::size_t(i)] = stamps.of(paths.at(i)); });
    });

    // A load wants the entries of nearly every file: one pass brings them
    // back with their stamps. Scan and find want only the stamps.
    const bool entries_wanted = mode != RefreshMode::IndexOnly;
    const bool kept_first = mode == RefreshMode::KeptFirst;
    StateScan scan;
    QHash<QString, IndexedFile> kept;
    if (entries_wanted)
        kept = index.entries(keys, !readers.records_at_hand || kept_first, &scan, bool(readers.audio));
    else
        scan = index.states(keys);
    // An entry handed back holds the state it was stored with.
    const auto state_of = [&](const QString& key) -> std::optional<EntryState> {
        if (entries_wanted) {
            const auto entry = kept.constFind(key);
            if (entry == kept.cend())
                return std::nullopt;
            return EntryState{entry->stamp, entry->duration.has_value(), entry->audio.has_value()};
        }
        const auto state = scan.states.constFind(key);
        return state == scan.states.cend() ? std::nullopt : std::optional<EntryState>(*state);
    };
    stamped.get();
    QStringList gone;
    QSet<QString> given; // the keys, made only when needed
    std::vector<qsizetype> fresh;
    std::vector<qsizetype> to_read;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& key = keys.at(i);
        const auto& stamp = now[std::size_t(i)];
        const auto state = state_of(key);
        const bool known = state.has_value();
        if (!stamp) {
            if (known)
                gone << key;
            continue;
        }
        ++out.present;
        // Where the file system keeps no status-change time, an unchanged
        // stamp proves nothing: a tagger that puts the modification time
        // back leaves it as it was. Such files are read every time.
        if (known && stamp->proves_unchanged && state->stamp == *stamp && (!readers.duration || state->duration) &&
            (!readers.audio || state->audio)) {
            fresh.push_back(i);
        } else {
            to_read.push_back(i);
            (known ? out.changed : out.added) << key;
        }
    }
    // A file given twice (two spellings of one path) is named once; the
    // lists are short but for a first load.
    out.changed.removeDuplicates();
    out.added.removeDuplicates();
    if (entries_wanted && keys == paths) {
        // Paths given as the index keys them (the window's and most others):
        // the entries read back are handed on whole, without a copy each.
        out.files = std::move(kept);
        for (const QString& key : std::as_const(gone))
            out.files.remove(key);
        for (const qsizetype i : to_read) {
            if (kept_first)
                out.unread << paths.at(i);
            else
                out.files.remove(paths.at(i));
        }
        if (kept_first)
            to_read.clear();
    } else if (entries_wanted) {
        out.files.reserve(paths.size());
        // Copies (records are shared, not duplicated): two paths given for
        // one key each get the entry.
        for (const qsizetype i : fresh)
            out.files.insert(paths.at(i), *kept.constFind(keys.at(i))); // fresh: it came back in this pass
        if (kept_first) {
            for (const qsizetype i : to_read) {
                out.unread << paths.at(i);
                if (const auto entry = kept.constFind(keys.at(i)); entry != kept.cend())
                    out.files.insert(paths.at(i), *entry);
            }
            to_read.clear();
        }
    }

    std::vector<IndexedFile> read(to_read.size());
    parallel_for(qsizetype(to_read.size()), [&](qsizetype n) {
        const qsizetype i = to_read[std::size_t(n)];
        read[std::size_t(n)] = read_file(paths.at(i), *now[std::size_t(i)], readers);
    });
    out.reads = int(to_read.size());

    QHash<QString, IndexedFile> stored;
    std::vector<bool> unchanged(to_read.size());
    for (std::size_t n = 0; n < to_read.size(); ++n) {
        const qsizetype i = to_read[n];
        // Changed while it was read: what was read may be half of each.
        unchanged[n] = file_stamp(paths.at(i)) == read[n].stamp;
        if (unchanged[n])
            stored.insert(keys.at(i), read[n]);
    }
    // Not stored (the database held by another program, refusing writes):
    // its row, if any, is older than the file.
    const bool stored_all = index.store(stored);
    for (std::size_t n = 0; n < to_read.size(); ++n) {
        const qsizetype i = to_read[n];
        if (!stored_all || !unchanged[n])
            out.unkept.insert(paths.at(i), read[n]);
        if (entries_wanted)
            out.files.insert(paths.at(i), std::move(read[n]));
    }

    for (const QString& folder : folders) {
        const QString key = index_key(folder);
        // The keys below the folder: from the load's own pass when it
        // covered the folder (none of them given), else asked for (the
        // given ones among them skipped).
        const bool covered = scan.listed_all && (key + QLatin1Char('/')).startsWith(scan.below);
        if (!covered && given.isEmpty())
            given = QSet<QString>(keys.cbegin(), keys.cend());
        for (const QString& path : covered ? scan.others : index.paths_under(key)) {
            // The folder's own files, as a load or scan of it lists them.
            if (folder_of(path) != key || (!covered && given.contains(path)))
                continue;
            if (!file_stamp(path))
                gone << path;
        }
    }
    gone.removeDuplicates();
    out.kept = stored_all && index.drop(gone);
    out.removed = gone;
    return out;
}

bool index_saved_file(LibraryIndex& index, const QString& path, const IndexReaders& readers)
{
    const QString key = index_key(path);
    QHash<QString, IndexedFile> found = index.entries({key});
    const auto stamp = file_stamp(path);
    if (found.isEmpty() || !stamp)
        return false;
    IndexedFile& entry = found[key];
    entry.stamp = *stamp;
    entry.record = readers.record(path);
    if (readers.cover)
        entry.cover = readers.cover(path);
    // Changed again while it was read: the next refresh reads it whole.
    if (file_stamp(path) != stamp) {
        index.drop({key});
        return false;
    }
    return index.store(found);
}

bool index_moved_file(LibraryIndex& index, const QString& from, const QString& to,
                      const std::optional<FileStamp>& before)
{
    const QString old_key = index_key(from);
    QHash<QString, IndexedFile> found = index.entries({old_key});
    if (found.isEmpty())
        return false;
    IndexedFile entry = found.take(old_key);
    const auto now = file_stamp(to);
    const bool held = before && entry.stamp == *before;
    const bool same_content = now && now->size == entry.stamp.size && now->mtime_ns == entry.stamp.mtime_ns;
    bool moved = false;
    if (held && same_content) {
        entry.stamp = *now;
        moved = index.store({{index_key(to), entry}});
    }
    index.drop({old_key});
    return moved;
}

namespace {

// Each thread that saves or moves files keeps its own connection (a rule
// of Qt SQL).
LibraryIndex& hook_index(const QString& file)
{
    thread_local std::unique_ptr<LibraryIndex> index;
    if (!index)
        index = std::make_unique<LibraryIndex>(file);
    return *index;
}

std::atomic<bool> g_index_off{false};

} // namespace

void set_index_off(bool off)
{
    g_index_off = off;
}

bool index_off()
{
    return g_index_off;
}

LibraryIndex* thread_index()
{
    if (g_index_off)
        return nullptr;
    // Qt SQL's connections belong to their threads.
    thread_local std::unique_ptr<LibraryIndex> index;
    if (!index)
        index = std::make_unique<LibraryIndex>();
    return index->usable() ? index.get() : nullptr;
}

void keep_index_after_saves(const QString& file)
{
    // With the index turned off (--no-index) it is left alone; the stamps
    // tell the next run what changed.
    set_after_save([file](const QString& path) {
        if (!index_off())
            index_saved_file(hook_index(file), path, default_index_readers());
    });
    set_after_move([file](const QString& from, const QString& to, const std::optional<FileStamp>& before) {
        if (!index_off())
            index_moved_file(hook_index(file), from, to, before);
    });
}

} // namespace selvane
