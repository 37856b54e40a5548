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
    // Whether an unchanged stamp proves the file unchanged. Not on a file
    // system that keeps no status-change time of its own (FAT, exFAT: the
    // "change time" is the modification time, which taggers may put back),
    // where a same-size edit leaves every part of the stamp as it was. Not
    // part of the stamp's value.
    bool proves_unchanged = true;
    bool operator==(const FileStamp& o) const
    {
        return size == o.size && mtime_ns == o.mtime_ns && ctime_ns == o.ctime_ns && inode == o.inode;
    }
};

// Whether the file system that holds `path` keeps a status-change time of its
// own (told by its type: FAT and exFAT do not, whether the kernel's driver or
// a FUSE one serves them). Known per device once asked.
bool keeps_change_time(const QString& path);

// One status call on the file itself (a link is followed); none when it
// cannot be examined or is not a regular file. `local`, when given, is the
// path already in the file system's encoding, which callers that look at
// the same file again and again keep.
std::optional<FileStamp> file_stamp(const QString& path, const QByteArray& local = {});

// Stamps of many files, those directly in `folder` (as their paths spell
// it) looked up from the folder opened once: the system then does not walk
// the folder's path again for each of tens of thousands of files. Any other
// path is stamped as file_stamp does. Safe to use from several threads.
class FolderStamps {
public:
    explicit FolderStamps(const QString& folder);
    ~FolderStamps();
    FolderStamps(const FolderStamps&) = delete;
    FolderStamps& operator=(const FolderStamps&) = delete;

    std::optional<FileStamp> of(const QString& path) const;

private:
    QString prefix_; // the folder with its final '/'
    int fd_ = -1;
};

} // namespace selvane
