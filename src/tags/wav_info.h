#pragma once

// A WAV file's RIFF "LIST" chunk of type "INFO", the tag ffmpeg, Windows,
// Sound Forge and most audio editors write: sub-chunks of four-letter
// identifiers holding 8-bit text, zero-terminated and padded to an even
// size. Read beside the "id3 " chunk (whose values win) and kept in step with
// the record by every save that finds it.
//
// `list` below is the chunk's data: "INFO" followed by the sub-chunks.

#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>

namespace selvane {

// The record the list holds: INAM title, IART artist, IPRD album, ICRD date,
// IGNR genre, ICMT comment, ITRK or IPRT track, each up to its first zero
// byte; empty texts are left out, and where a field appears more than once
// its last value counts (as TagLib and ffmpeg read it). Text is UTF-8 where
// it is valid UTF-8 (ffmpeg, TagLib), else Windows-1252 (older Windows
// tools; ISO-8859-1 apart from 0x80 to 0x9F). Empty for anything that is
// not an INFO list.
TagRecord _read_wav_info(const QByteArray& list);

// The list in step with the record `after`, the file having shown `before`
// (its id3 chunk with the INFO values it lacks). For each field above,
// _old_field_follows decides (on the last value of an identifier): a field
// that follows gets its sub-chunk rewritten where the first stood (repeats
// of the identifier dropped), loses it when
// emptied, or gains one (INAM, IART, IPRD, ICRD, IGNR, ICMT, IPRT) after
// the others when the list has none. Every other sub-chunk (ISFT, IENG, any
// other) and bytes after the last whole sub-chunk stay as they are, in their
// order. New text is written as UTF-8, unless the list already holds text
// that is not UTF-8: then as Windows-1252 where the text fits it. The list
// itself stays even when it holds no sub-chunk any more. Empty when `list`
// is no INFO list.
QByteArray _wav_info_in_step(const QByteArray& list, const TagRecord& before, const TagRecord& after);

} // namespace selvane
