#pragma once

// The one door to a user's file. Writers ask it once whether and how the file
// may be written, so a rewrite by rename, a rewrite in place from a complete
// copy and a journaled write of a few ranges all follow the same rules;
// readers open the file through it, so a write of this program that a crash
// cut short is settled before anyone reads the file.

#include "core/file_lock.h"

#include <QFile>
#include <QString>

#include <optional>

namespace selvane {

// How a file is to be written, decided by its state now.
struct WritePlan {
    QString real;            // the file, every link followed
    bool exists = false;
    FileIdentity identity;   // when it exists
    unsigned links = 1;      // hard links to its content
    // A new file (a temporary file, a journal) can be made beside it.
    bool folder_takes_files = true;
    // A replacement made by this process can carry the file's owner and group.
    bool rename_keeps_owner = true;

    // Rewritten in place rather than replaced by a rename: a rename would
    // part it from its other names, cannot be made in its folder, or would
    // hand it to another owner.
    bool in_place() const { return exists && (links > 1 || !folder_takes_files || !rename_keeps_owner); }
    // Where the journal of an in-place write lives: beside the file only
    // while the file has one name (a journal found by the name it was written
    // through would be missed through any other) and its folder takes it;
    // otherwise in journal_home(), named by the file's identity.
    bool journal_beside() const { return links <= 1 && folder_takes_files; }
};

// The plan for writing `path`, or none with "path: reason" in `error`: a loop
// of links, something other than a regular file, a write-protected file
// (refused also where the process could write it anyway, as root can).
std::optional<WritePlan> plan_write(const QString& path, QString* error);

// The folder for the journals of files that cannot have theirs beside them,
// and for the complete copies of files whose folder takes no new file:
// "selvane/journals" in the user's data folder, made when `make` asks for it.
// It must outlast a restart, which the system's temporary folder need not.
QString journal_home(bool make = false);

// Settles an interrupted in-place write of `path` (see region_journal) and
// opens the file for reading. Every reader of a user's file comes through
// one of these.
bool open_for_reading(QFile& file, QIODevice::OpenMode extra = QIODevice::NotOpen);
// The same for a descriptor (O_RDONLY | O_CLOEXEC); -1 with errno set.
int open_fd_for_reading(const QString& path);
// The same for a reader that hands the path to a library or a tool.
const QString& ready_for_reading(const QString& path);

} // namespace selvane
