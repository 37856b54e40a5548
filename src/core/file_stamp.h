#pragma once
// The state of a file that tells whether it changed since it was looked at.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace selvane {

// The status-change time catches a same-size rewrite by a tagger that puts
// the old modification time back; the inode a file replaced by another.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// One status call on the file itself (a link is followed); none when it
// cannot be examined or is not a regular file. `local`, when given, is the
// path already in the file system's encoding, which callers that look at
// the same file again and again keep.
std::optional<FileStamp> file_stamp(const QString& path, const QByteArray& local = {});

} // namespace selvane
