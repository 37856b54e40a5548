#pragma once

// What a replaced file must keep besides its content, and the plain facts
// about a path that the atomic writer decides by. Paths are handed to the
// system as the bytes QFile::encodeName gives, so any name the file system
// holds works, whatever the C++ or C locale.

#include <QString>

#include <optional>

namespace selvane {

// "<path>: <the system's reason>", the form of every file failure.
QString file_error(const QString& path, int errno_value);
QString file_error(const QString& path, const QString& reason);

// The system's text for an errno value.
QString system_reason(int errno_value);

// The path with every symbolic link followed, also when the last link
// dangles (the file it names is then to be created); none for a loop.
std::optional<QString> resolve_links(const QString& path);

struct ExistingFile {
    bool regular = false;
    bool writable = false; // may be rewritten by this process
    unsigned links = 1;    // hard links to its content
};

// Facts about the file at `path` (links followed), or none when nothing is
// there.
std::optional<ExistingFile> existing_file(const QString& path);

// Owner, group, mode and extended attributes of `from` onto the open file
// `fd`. The owner is carried only where the process may; what cannot be
// carried is left as it is. With owner_only the mode becomes 0600.
void carry_file_identity(const QString& from, int fd, bool owner_only);

// A hidden file name for a temporary copy beside `target`'s name, keeping
// its suffix, that fits a file system's 255-byte limit however long the
// target's name is: "." + base + ".part-XXXXXX" + suffix, the base cut short
// where needed.
QString temp_name_pattern(const QString& file_name);

// A name of that shape (a path or a file name) with its ".part-" turned into
// ".copy-": the name of a complete copy of a user's file that stands beside
// it for a moment, which a later run must never take for a leftover partial
// output. Unchanged when it holds no ".part-".
QString complete_copy_name(const QString& partial_name);

// Whether a file name has that shape: a copy being written or one left
// behind by an interruption, never a track for a folder scan to take.
bool is_partial_output_name(const QString& file_name);

// Whether a file name is one that this program's writes put beside a user's
// file for a while: a partial output, the complete copy of a rewrite in
// place or of a change of letter case (".NAME.copy-XXXXXX.ext"), or a
// journal (".NAME.journal"). None is a track: never listed, scanned,
// counted or exported.
bool is_work_file_name(QStringView file_name);

} // namespace selvane
