#pragma once

// Changing a file in place without ever leaving it torn. Rewriting a whole
// 8 MB track to change its 60-byte genre costs a full copy and sync per save;
// when the new tag fits where the old one was, only that range needs writing.
// A crash in the middle of that write would leave the range half old, half
// new, so a journal goes first, synced before the file is touched:
//
//   1. the journal (the file's identity, old and new size, the old bytes of
//      every range and marks of the new ones, a checksum) is written and
//      synced;
//   2. the ranges are written and the file is synced;
//   3. the journal is removed.
//
// A file that must be rewritten whole but cannot be replaced by a rename (it
// has several names, or its folder takes no new file) is written the same way
// from a complete, synced copy of its new content: the journal then holds
// marks of the old and the new content and the copy's name, and a crash is
// mended by finishing the rewrite from the copy.
//
// Whoever opens the file next (recover_interrupted_write, which every reader
// and writer reaches through core/file_access) judges the file against its
// journal (journal_record): a torn write is undone (or finished from the
// copy); a file that holds the new version throughout, or the old one, only
// loses its journal; a file that holds anything else was changed by another
// program since, and is left exactly as it stands. A journal that fails its
// checksum was cut short before the file was touched and is removed.
//
// The journal of a file with one name lies beside it, so it travels with a
// drive; that of a file with several names, or in a folder that takes no new
// file, lies in journal_home() under the file's identity, where every name
// finds it.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace selvane {

// New bytes for the file from `offset` on. A range may reach past the end of
// the file: the file then grows.
struct ByteRange {
    qint64 offset = 0;
    QByteArray bytes;
};

// The reason of a write refused because the bytes it would replace are no
// longer those it was made from.
QString changed_meanwhile_text();

// Writes the ranges into the file `path` names (links followed) under a
// journal, as above. The caller holds the file's write lock (FileLock) and
// has checked that the path still names the file it read. `expected`, when
// given, are bytes the file must still hold (what the new bytes were made
// from): they are checked once the file is open and again just before its
// first byte is written, and when another program changed them meanwhile
// nothing is written ("changed by another program meanwhile – nothing
// written"). False with "path: reason" in `error` when the file may not be
// written (file_access's plan_write) or the journal cannot be made: the file
// is then untouched. A failure while the ranges are written puts the old
// bytes back before returning.
bool write_ranges_journaled(const QString& path, const std::vector<ByteRange>& ranges, QString* error = nullptr,
                            const std::vector<ByteRange>& expected = {});

// Rewrites the file `real` (links already followed) whole and in place from
// `copy`, a complete and synced file of its new content, under a journal
// that lets the next open finish the rewrite. The copy is first renamed out
// of the partial files' pattern (complete_copy_name), which `kept_copy`
// receives, and removed once the file is whole. False with the reason in
// `error`; the copy and the journal then stay for the next open when the file
// may have been touched.
bool rewrite_from_copy_journaled(const QString& real, const QString& copy, bool journal_beside, QString* kept_copy,
                                 QString* error);

// What settling a file found.
enum class Recovery {
    Nothing,    // no journal, or one of a write that had not begun or had ended
    Undone,     // a torn write: the old version is back
    Completed,  // a torn rewrite finished from its complete copy
    LeftAsIs,   // another program changed the file since: left as it stands
    Unrepaired, // torn, but what would mend it is gone or unreadable
};

// Settles the file after a write that a crash interrupted, if there was one,
// taking the file's write lock for it (an unfinished journal belongs to a
// write still under way, which the lock waits for). Cheap when there is
// none: a look for the journal beside the file and for the journal home.
// Never throws.
Recovery recover_interrupted_write(const QString& path);

// The same for a caller that already holds the file's write lock.
Recovery _recover_locked(const QString& path);

// Told of every settling that found something, on the thread that settled:
// the command line and the window say what happened to the file. May be set
// again at any time.
void set_recovery_report(std::function<void(const QString& path, Recovery)> report);
// The text that says it, in the interface language; empty for Nothing.
QString recovery_text(const QString& path, Recovery recovery);

// The journal's name beside the file: ".NAME.journal", shortened with a hash
// of the whole name where NAME is too long for that.
QString _journal_path(const QString& path);
// The journal's name in journal_home() for the file `path` names now.
std::optional<QString> _homed_journal_path(const QString& path);

// Whether a file name is one of the journal names above.
bool is_journal_name(const QString& file_name);

// The steps of the journaled writes, for tests that stop a writer after one
// of them.
enum class JournalStep { JournalSynced, HalfWritten, RangesSynced };
// Called after each step when set; tests throw from it to stop the writer
// there as a crash would (nothing is cleaned up).
extern std::function<void(JournalStep)> _journal_step_hook;

} // namespace selvane
