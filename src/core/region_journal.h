#pragma once

// Changing a few byte ranges of a large file in place without ever leaving it
// torn. Rewriting a whole 8 MB track to change its 60-byte genre costs a full
// copy and sync per save; when the new tag fits where the old one was, only
// that range needs writing. A crash in the middle of that write would leave
// the range half old, half new, so the old bytes go first to a journal beside
// the file, synced before the file is touched:
//
//   1. the journal (old size, new size, the file's identity, the old bytes of
//      every range, a checksum) is written and synced;
//   2. the ranges are written and the file is synced;
//   3. the journal is removed.
//
// Whoever opens the file next (recover_interrupted_write) and finds a journal
// puts the old bytes back, so after a kill or a power cut the file is wholly
// the old or wholly the new version. A journal that fails its checksum was
// cut short before the file was touched and is removed; so is a journal whose
// file has since become another file or taken a size that neither the old
// nor the new version has (another program changed it meanwhile): applying it
// then would damage what is there now, so the file is left as it stands.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace selvane {

// New bytes for the file from `offset` on. A range may reach past the end of
// the file: the file then grows.
struct ByteRange {
    qint64 offset = 0;
    QByteArray bytes;
};

// Writes the ranges into the file `path` names (links followed) under a
// journal, as above. The caller holds the file's write lock (FileLock) and
// has checked that the path still names the file it read. False with
// "path: reason" in `error` when the journal cannot be made (a folder that
// takes no new file, a journal of another write still there): the file is
// then untouched. A failure while the ranges are written puts the old bytes
// back before returning.
bool write_ranges_journaled(const QString& path, const std::vector<ByteRange>& ranges, QString* error = nullptr);

// Restores the file from a journal left by an interrupted write, if there is
// one, taking the file's write lock for it (an unfinished journal belongs to
// a write still under way, which the lock waits for). Cheap when there is
// none: one look for the journal's name. Never throws.
void recover_interrupted_write(const QString& path);

// The same for a caller that already holds the file's write lock.
void _recover_locked(const QString& path);

// The journal's name beside the file: ".NAME.journal", shortened with a hash
// of the whole name where NAME is too long for that.
QString _journal_path(const QString& path);

// The steps of write_ranges_journaled, for tests that stop a writer after
// one of them.
enum class JournalStep { JournalSynced, HalfWritten, RangesSynced };
// Called after each step when set; tests throw from it to stop the writer
// there as a crash would (nothing is cleaned up).
extern std::function<void(JournalStep)> _journal_step_hook;

} // namespace selvane
