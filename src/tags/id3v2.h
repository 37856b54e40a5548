#pragma once

#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace selvane {

// Image bytes of an embedded cover; std::nullopt when there is none.
using Cover = std::optional<QByteArray>;

// A tag that its size fields cannot describe. The message is ready to follow
// "Fehler: " in a result text.
class TagTooLarge : public std::length_error {
public:
    using std::length_error::length_error;
};

// The largest number a 4-byte syncsafe integer holds (2^28 - 1); the frames of
// one tag must stay at or below it.
inline constexpr std::uint32_t ID3_MAX_TAG_SIZE = (1u << 28) - 1;

// 4 syncsafe bytes of n (bits above the 28th are dropped).
QByteArray _syncsafe_enc(std::uint32_t n);
// 7 bits from each byte, first byte most significant; the top bit of each
// byte is ignored.
std::uint32_t _syncsafe_dec(const QByteArray& b);

// Frame bodies to text. Never throw; undecodable bytes become U+FFFD.
QString _decode_text_frame(const QByteArray& body);
QString _decode_comm_frame(const QByteArray& body);

// The frame area of a tag and its major version to a record.
TagRecord _parse_id3v2_frames(const QByteArray& area, int major);

// Bytes that begin with a tag (a whole MP3 file or a prefix of it holding the
// tag, or the data of a WAV tag chunk) to a record; empty without a tag.
TagRecord _read_id3v2(const QByteArray& raw);
// The image of the cover of the same input, or none. The cover is the first
// front cover (APIC picture type 3), or the first APIC when no picture is a
// front cover.
Cover _extract_cover_from_id3v2(const QByteArray& raw);

// What a rewrite keeps of an old tag: every frame that neither the record
// (see TagRecord's field tables: the text frames, TYER, TDRC, every COMM and
// POPM, TXXX of the three record descriptions in any letter case) nor the
// cover's APIC owns, in their former order, as ID3v2.3 frames.
//
// A version-3 tag's frames are copied byte for byte. A version-4 tag's frames
// get plain sizes and version-3 flags; strings in UTF-8 or UTF-16 without mark
// are re-encoded as UTF-16 with mark where the frame's layout is known (text
// frames, TXXX, WXXX, COMM, USLT, SYLT, USER, APIC, GEOB, OWNE, COMR), other
// bytes stay as they are. A compressed or encrypted version-4 frame goes over
// with its packed bytes unchanged when its layout holds no text; otherwise,
// and when its bytes do not fit its layout, it is left out and named in
// `dropped` ("USLT (komprimiert)").
struct CarriedFrames {
    QByteArray frames;
    QStringList dropped;
};
CarriedFrames _carry_frames(const QByteArray& raw);

Cover _decode_apic_frame(const QByteArray& body);
// Front-cover APIC body; the MIME type is "image/png" for the PNG signature
// and "image/jpeg" for anything else.
QByteArray _encode_apic_frame(const QByteArray& image);

// The MIME type of an image by its signature (PNG, JPEG, GIF, WebP, BMP),
// "application/octet-stream" for anything else.
QString _image_mime(const QByteArray& image);

// A complete ID3v2.3 tag from a record and an optional cover, followed by
// `carried`, ready-made frames (see _carry_frames). Throws TagTooLarge when
// the frames reach 2^28 bytes.
QByteArray _build_id3v2(const TagRecord& record, const Cover& cover = std::nullopt,
                        const QByteArray& carried = {});

// The data without a leading tag (and its footer, for version 4).
QByteArray _strip_id3v2(const QByteArray& data);

// Where the leading tag of data beginning with `header` (its first ten bytes
// or fewer) ends, footer included; 0 without a tag. Lets the file layer
// stream around a tag without loading what follows it.
std::int64_t _id3v2_tag_end(const QByteArray& header);

// How many leading bytes the reader looks at for a tag beginning with
// `header`: the tag itself, and at least the extended-header size field.
std::int64_t _id3v2_read_extent(const QByteArray& header);

} // namespace selvane
