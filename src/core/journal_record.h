#pragma once

// What a journal of an in-place write says, and how the file it belongs to is
// judged against it after a crash. A journal is only ever trusted as far as
// the file bears it out: another program (a tagger that writes in place and
// keeps the size, `cp` over the same inode) may have changed the file after
// the crash, and putting journaled bytes back then would undo that program's
// edit. So a journal records both versions of every byte range it covers,
// the old one as bytes or marks and the new one as marks, and the file is
// read piece by piece: every piece must hold the old or the new bytes.
//
// Pieces are cut at every multiple of PIECE bytes of the file and at the
// ranges' ends and both sizes: a write cut short by a kill stops at a page
// boundary or between two of the writer's calls, and a power cut tears no
// sector, so each piece is wholly one version or the other in a torn write.

#include "core/file_lock.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace selvane {

namespace journal {

constexpr qint64 PIECE = 512;

// The mark of a piece's bytes: FNV-1a over 64 bits, taking eight bytes a
// step. It tells an accidental change from the expected bytes (a change
// within any one eight-byte word always shows, as every step is a one-to-one
// map of the state); the file is the user's, not an adversary's.
std::uint64_t mark(const char* data, qint64 size);

// The end of the piece that starts at `at` inside a range ending at `end`.
qint64 piece_end(qint64 at, qint64 end, qint64 old_size, qint64 new_size);

// Marks of every piece of `bytes`, which stand at `offset` in the file (8
// bytes each, little-endian); a piece past `size` (the extent of the version
// the bytes are of) has none and gets a zero.
QByteArray marks(const QByteArray& bytes, qint64 offset, qint64 old_size, qint64 new_size, qint64 size);
// The same for `length` bytes read from `in` at `offset`, a block at a time;
// none when they cannot be read.
std::optional<QByteArray> marks_of(QIODevice& in, qint64 offset, qint64 length, qint64 old_size, qint64 new_size,
                                   qint64 size);

enum class Kind : quint8 {
    // The old bytes are in the journal: a torn write is undone.
    Undo = 1,
    // The new content is complete in a copy: a torn write is finished.
    Redo = 2,
};

struct Range {
    qint64 offset = 0;
    qint64 length = 0;     // of the new bytes
    QByteArray old_bytes;  // Undo: the old bytes inside the old size
    QByteArray old_marks;  // Redo: marks of the old bytes
    QByteArray new_marks;
};

struct Record {
    Kind kind = Kind::Undo;
    FileIdentity identity;
    qint64 old_size = 0;
    qint64 new_size = 0;
    QString copy; // Redo: the complete new content
    std::vector<Range> ranges;
};

QByteArray encode(const Record& record);
// None for anything but a whole journal: one cut short by a crash while it
// was written fails its checksum.
std::optional<Record> decode(const QByteArray& data);

// What the file holds against its journal.
enum class State {
    Untouched, // every piece and the size as before the write
    Finished,  // every piece and the size as the write left them
    Torn,      // each piece one or the other, not all alike
    Foreign,   // something else: another program changed the file since
};

// Reads the journaled pieces of the open file. An unreadable file is Foreign:
// nothing may be written over what cannot be judged.
State judge(QFile& file, const Record& record);

} // namespace journal

} // namespace selvane
