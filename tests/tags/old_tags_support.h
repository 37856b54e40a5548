#pragma once

// Helpers of the tests of the older tags kept in step (ID3v1, RIFF INFO).

#include "tags/tag_file.h"

#include <QByteArray>
#include <QtEndian>

namespace selvane::test {

// Lays `changes` over the file's record and saves it, as every tool does.
inline TagSaveResult save_changes(const QString& path, const TagRecord& changes)
{
    return update_tags(path, [&](TagRecord& record, Cover&) {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            record.insert(it.key(), it.value());
        return std::optional<QString>();
    });
}

inline QByteArray le32(quint32 n)
{
    QByteArray out(4, '\0');
    qToLittleEndian(n, out.data());
    return out;
}

} // namespace selvane::test
