#pragma once

// Where a tag sits in an MP3 or WAV byte stream, and how a stream is rewritten
// around a new tag. Works on any seekable QIODevice, so files are read with
// seeks and only the bytes needed, and the same code runs on memory in tests
// and under the fuzzer.

#include "core/region_journal.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>
#include <stdexcept>
#include <vector>

namespace selvane {

// A device that failed to read or write what it should; the message is ready
// to follow "Fehler: ".
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The leading bytes of an MP3 stream that hold its ID3v2 tag (what the tag
// reader needs, identical in result to the whole stream); empty without a tag.
QByteArray _mp3_tag_bytes(QIODevice& in);

// The last 128 bytes of an MP3 stream when they are an ID3v1 tag (begin with
// "TAG") and lie wholly after the leading ID3v2 tag; empty otherwise.
QByteArray _mp3_id3v1_bytes(QIODevice& in);

// "RIFF" at offset 0 and "WAVE" at offset 8 of a stream at least 12 bytes long.
bool _wav_header_ok(QIODevice& in);

// The data of the first "id3 " or "ID3 " chunk (cut short where the stream
// ends), or none: no valid header or no tag chunk.
std::optional<QByteArray> _wav_tag_chunk(QIODevice& in);

// Writes `tag` followed by everything after the stream's leading tag (its
// footer included); a stream without a tag follows whole. `id3v1`, when
// given, takes the place of the stream's last 128 bytes (its ID3v1 tag).
void _write_mp3_layout(QIODevice& in, const QByteArray& tag, QIODevice& out, const QByteArray& id3v1 = {});

// The data of the first "LIST" chunk of type "INFO" ("INFO" and its
// sub-chunks, cut short where the stream ends), or none.
std::optional<QByteArray> _wav_info_list(QIODevice& in);

// Writes the WAV stream with every tag chunk dropped and one "id3 " chunk
// holding `tag` appended last, padded to an even size, with the RIFF size
// recomputed. `info`, when given, is the new data of the first INFO list,
// which keeps its place. Returns false, writing nothing, when the header is
// not valid.
bool _write_wav_layout(QIODevice& in, const QByteArray& tag, QIODevice& out,
                       const std::optional<QByteArray>& info = std::nullopt);

// The byte ranges that put `tag` (a version 3 tag) in place of an MP3
// stream's leading tag without moving the audio: the tag padded to fill the
// old tag's room exactly. None when there is no old tag or the new one does
// not fit.
std::optional<std::vector<ByteRange>> _mp3_tag_in_place(QIODevice& in, const QByteArray& tag);

// The same for a WAV stream whose chunks run exactly to its end and that has
// at most one tag chunk: the tag padded into that chunk when it fits; a tag
// chunk that is the last chunk, or a new one appended last, grows with room
// to spare (_tag_padding), with the chunk's and the RIFF size fields set.
// `info`, when given, is the new data of the first INFO list: it goes in
// place when its chunk keeps its size with the pad byte (the chunks after it
// stay where they are). None otherwise.
std::optional<std::vector<ByteRange>> _wav_tag_in_place(QIODevice& in, const QByteArray& tag,
                                                        const std::optional<QByteArray>& info = std::nullopt);

// "FORM" at offset 0 and "AIFF" or "AIFC" at offset 8.
bool _aiff_header_ok(QIODevice& in);

// The data of the first "ID3 " or "id3 " chunk of an AIFF stream, or none.
std::optional<QByteArray> _aiff_tag_chunk(QIODevice& in);

// Appends one tag chunk holding `tag` ("id3 " in a WAV stream, "ID3 " in an
// AIFF one) to a stream opened for reading and writing, and sets the
// container's size field. Throws LayoutError for any other stream or a failed
// read or write, TagTooLarge past the 32-bit size field.
void _append_tag_chunk(QIODevice& io, const QByteArray& tag);

// Puts `data` before the stream's first byte, moving the rest up in place
// (a stream opened for reading and writing). Throws LayoutError.
void _insert_at_start(QIODevice& io, const QByteArray& data);

} // namespace selvane
