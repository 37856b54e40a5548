#include "index/index_find.h"

#include "core/parallel.h"

#include <QSet>

#include <vector>

namespace selvane {

FindResult find_files(LibraryIndex& index, const QStringList& files, const IndexQuery& query,
                      const IndexReaders& readers, const QStringList& folders)
{
    FindResult out;
    out.refresh = refresh_index(index, files, readers, folders, RefreshMode::IndexOnly);
    QSet<QString> hits;
    QHash<QString, const IndexedFile*> read; // by key
    for (auto it = out.refresh.unkept.cbegin(); it != out.refresh.unkept.cend(); ++it)
        read.insert(index_key(it.key()), &it.value());
    QStringList keys;
    QStringList asked;
    keys.reserve(files.size());
    for (const QString& file : files) {
        keys << index_key(file);
        const auto found = read.constFind(keys.back());
        if (found == read.cend())
            asked << keys.back();
        else if (query_matches(query, (*found)->record, (*found)->cover))
            hits.insert(keys.back());
    }
    out.judged_directly = read.size();
    if (const auto answered = index.matching(asked, query)) {
        for (const QString& key : *answered)
            hits.insert(key);
    } else {
        // No row could be read: each file judged from its own tags, never
        // an empty answer for an index that could not give one.
        asked.removeDuplicates();
        std::vector<char> meets(std::size_t(asked.size()), 0);
        parallel_for(asked.size(), [&](qsizetype i) {
            const QString& path = asked.at(i);
            if (!file_stamp(path))
                return;
            const TagRecord record = readers.record(path);
            const CoverFacts cover = readers.cover ? readers.cover(path) : CoverFacts{};
            meets[std::size_t(i)] = query_matches(query, record, cover) ? 1 : 0;
        });
        for (qsizetype i = 0; i < asked.size(); ++i) {
            if (meets[std::size_t(i)])
                hits.insert(asked.at(i));
        }
        out.judged_directly += asked.size();
    }
    for (const QString& key : std::as_const(keys)) {
        if (hits.contains(key))
            out.matched << key;
    }
    return out;
}

} // namespace selvane
