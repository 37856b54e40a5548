#pragma once

// Moving and copying a user's file to a new place without ever replacing
// what is already there. Sorting a collection onto an external drive is the
// usual case, so a move must also work across file systems, where a rename
// cannot go, and must never lose the file on the way.

#include "core/file_stamp.h"

#include <QString>

#include <functional>
#include <optional>

namespace selvane {

// Copies `from` to `to` with its content, timestamps and permission bits
// (owner and extended attributes too, where the process may). The copy is
// written beside `to` under a hidden temporary name, synced and checked for
// its full size; only then does it get the name `to`, by a rename that fails
// when `to` exists. On any failure nothing new is at `to` and the temporary
// copy is gone. Failure texts read "path: reason".
bool copy_file_no_replace(const QString& from, const QString& to, QString* error = nullptr);

// Moves `from` to `to`, failing instead of replacing an existing `to`; the
// folder of `to` must exist. Within one file system this is one rename.
// Where the rename cannot go (another file system, or another mount of the
// same one such as a bind mount: EXDEV) it is move_by_copy. A new name that
// differs only in letter case on a file system that ignores case
// (same_file_other_case) goes through a hidden name in the folder and back to
// the old name when the second step fails. A rename refused by a source
// folder that takes no change names the source in the failure text.
bool move_file_no_replace(const QString& from, const QString& to, QString* error = nullptr);

// Called after every move of move_file_no_replace with the file's stamp
// taken just before it (none when it could not be examined), so what is
// kept about the file elsewhere (the library index) can follow it. Set once
// at start-up; empty by default.
using AfterMove = std::function<void(const QString& from, const QString& to, const std::optional<FileStamp>& before)>;
void set_after_move(AfterMove hook);

// A move as a copy: copy_file_no_replace, then the source is removed. When
// the source cannot be removed, the copy is removed again, so any failure
// leaves the source where it was and nothing at `to`. Works between any two
// folders; move_file_no_replace uses it where a rename cannot go.
bool move_by_copy(const QString& from, const QString& to, QString* error = nullptr);

// Whether both paths name one existing file (links followed).
bool same_file(const QString& a, const QString& b);

// Whether `to` names the file `from` by a spelling of its name that differs
// only in letter case (track.mp3, Track.mp3), in the same folder, on a file
// system that ignores case. False on one that keeps case, where two such
// names are two files.
bool same_file_other_case(const QString& from, const QString& to);

} // namespace selvane
