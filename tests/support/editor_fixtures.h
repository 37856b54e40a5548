#pragma once
// Fixture makers of the tag editor and File Info tests.
#include "editor/logic/file_list.h"
#include "tags/id3v2.h"
#include "tags/tag_record.h"

#include <QHash>
#include <QString>

#include <atomic>

namespace selvane::test {

// A short silent MP3 file named `name` in `dir` carrying `record` and
// `cover`, written through the program's own tag writer; its path.
QString tagged_mp3(const QString& dir, const QString& name, const TagRecord& record, const Cover& cover = {});

// A TagSource answering from a table (a missing path gives the empty record)
// and counting how often it was asked.
struct TableSource {
    QHash<QString, TagRecord> records;
    std::atomic<int> asked = 0;
    TagSource source();
};

} // namespace selvane::test
