#pragma once

// One writer per file. A tag write reads a file's tag, changes it and writes
// it back; two programs doing that at once (two command lines, or the window
// and a command line) would each write back what they read before the other's
// save, and one edit would be lost. A FileLock holds an advisory lock on the
// file a path names for the whole read-change-write, so other Selvane writers
// wait their turn and then read what the first one wrote.
//
// The lock is on the file, not the path: a writer that replaces the file by a
// rename leaves its waiters holding the old file. So once the lock is taken,
// the path must still name the locked file; otherwise the lock is taken
// afresh on the file the path names now.
//
// POSIX systems (Linux, macOS) lock with flock(2); on Windows the lock is
// LockFileEx on the file's first byte. Programs that do not ask for the lock
// are not held back by it.

#include <QString>

#include <cstdint>
#include <optional>

namespace selvane {

// Which file a path named: device and file number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file `path` names (links followed), waiting at most
    // `timeout_ms` for another writer. False with "path: reason" in `error`
    // when the file cannot be opened or stays locked.
    bool acquire(const QString& path, QString* error, int timeout_ms = 15000);

    // The locked file.
    const FileIdentity& identity() const { return identity_; }

    // Whether `path` still names the locked file (false once it was removed
    // or renamed, or another file took its name).
    bool still_named_by(const QString& path) const;

    void release();

private:
    std::intptr_t handle_ = -1;
    FileIdentity identity_;
};

// The file `path` names now, or none.
std::optional<FileIdentity> file_identity(const QString& path);

} // namespace selvane
