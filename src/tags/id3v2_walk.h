#pragma once

// How the codec finds a tag's frames; shared by the readers and by the
// carrying of frames into a rewritten tag, so both see the same frames.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace selvane::id3walk {

inline std::uint32_t u8(const QByteArray& data, qsizetype at)
{
    return static_cast<unsigned char>(data.at(at));
}

inline std::uint32_t syncsafe_at(const QByteArray& data, qsizetype at)
{
    return (u8(data, at) & 0x7F) << 21 | (u8(data, at + 1) & 0x7F) << 14 | (u8(data, at + 2) & 0x7F) << 7 |
           (u8(data, at + 3) & 0x7F);
}

inline std::uint32_t be32_at(const QByteArray& data, qsizetype at)
{
    return u8(data, at) << 24 | u8(data, at + 1) << 16 | u8(data, at + 2) << 8 | u8(data, at + 3);
}

constexpr std::uint32_t fourcc(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

inline bool begins_with_tag(const QByteArray& data)
{
    return data.size() >= 10 && data.startsWith("ID3");
}

// Tag header flag: every frame after the header is unsynchronised.
inline constexpr std::uint32_t TAG_UNSYNC = 0x80;
// Version 4 frame format flag: this frame is unsynchronised.
inline constexpr std::uint32_t FRAME_UNSYNC_V4 = 0x02;

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
QByteArray resync(const QByteArray& data);

// The frames of the tag at the start of some input. `data` is the input, or
// for a version-3 tag with the unsynchronisation flag the input resynchronised
// from the end of the header on, because version 3 counts frame sizes after
// resynchronisation. A version-2 tag is read as the version-3 tag it becomes
// (see upgrade_v22): `major` is then 3 and `source_major` 2.
struct FrameArea {
    int major = 0;
    int source_major = 0;
    std::uint32_t flags = 0;
    QByteArray data;
    qsizetype begin = 0;
    qsizetype end = 0;
    // Frames of a version-2 tag that version 3 has no frame for.
    QStringList dropped;
    // A version-2 tag that could not be read to its end.
    bool damaged = false;
};

// A version-2 tag (three-letter identifiers, 6-byte frame headers) as a
// version-3 tag of the same frames: identifiers mapped, picture formats
// turned into MIME types. Frames without a version-3 counterpart are left
// out and named in `dropped`; `damaged` when the walk stopped short of the
// tag's end at anything but padding. None for a compressed tag, which
// version 2 defines no method for.
struct UpgradedTag {
    QByteArray tag;
    QStringList dropped;
    bool damaged = false;
};
std::optional<UpgradedTag> upgrade_v22(const QByteArray& raw);

std::optional<FrameArea> locate_frames(const QByteArray& raw);

// One frame of an area: where its 10-byte header and its body lie.
struct Frame {
    std::uint32_t id = 0;
    qsizetype header = 0;
    qsizetype body = 0;
    qsizetype size = 0;
    std::uint32_t status_flags = 0;
    std::uint32_t format_flags = 0;
};

// The frame's body as its writer meant it: resynchronised where a version-4
// tag or frame says it is unsynchronised, otherwise as it stands.
QByteArray frame_body(const FrameArea& area, const Frame& frame);

// Version 3 frame format flags; the data they announce follows the header in
// this order.
inline constexpr std::uint32_t V3_COMPRESSION = 0x80;
inline constexpr std::uint32_t V3_ENCRYPTION = 0x40;
inline constexpr std::uint32_t V3_GROUPING = 0x20;

// Version 4 frame format flags that put bytes in front of the frame's data:
// a group byte, an encryption method byte, a 4-byte data length indicator.
inline constexpr std::uint32_t V4_GROUPING = 0x40;
inline constexpr std::uint32_t V4_COMPRESSION = 0x08;
inline constexpr std::uint32_t V4_ENCRYPTION = 0x04;
inline constexpr std::uint32_t V4_LENGTH_INDICATOR = 0x01;

// The body without the bytes a frame's flags put in front of its data, what
// the frame decoders read.
QByteArray frame_content(const FrameArea& area, const Frame& frame);

// A compressed or encrypted frame: its data cannot be read as they stand, so
// no field and no cover is taken from it and the record does not own it.
inline bool is_packed(const FrameArea& area, const Frame& frame)
{
    return frame.format_flags & (area.major == 4 ? V4_COMPRESSION | V4_ENCRYPTION : V3_COMPRESSION | V3_ENCRYPTION);
}

inline bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where a walk ended: `pos` is the first byte it did not read; `clean` when
// that is the area's end or padding (nothing but 0x00 bytes from there on).
struct WalkEnd {
    qsizetype pos = 0;
    bool clean = true;
};

inline bool only_padding(const QByteArray& data, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (data.at(i) != '\0')
            return false;
    }
    return true;
}

// Calls on_frame(frame) for each frame until it returns false or a stop
// condition holds: padding, a non-ASCII identifier, or a size that runs past
// the area. A frame of size 0 holds nothing (encoders write empty TENC or
// WXXX frames) and is stepped over.
template <class OnFrame> WalkEnd walk_frames(const FrameArea& area, OnFrame&& on_frame)
{
    const QByteArray& data = area.data;
    qsizetype pos = area.begin;
    const auto stop = [&](qsizetype at) { return WalkEnd{at, only_padding(data, at, area.end)}; };
    while (area.end - pos >= 10) {
        if (!is_ascii_letter(data.at(pos)))
            return stop(pos);
        Frame frame;
        frame.header = pos;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t c = u8(data, pos + i);
            if (c >= 0x80)
                return stop(pos);
            frame.id = frame.id << 8 | c;
        }
        const qint64 size = area.major == 4 ? syncsafe_at(data, pos + 4) : be32_at(data, pos + 4);
        frame.status_flags = u8(data, pos + 8);
        frame.format_flags = u8(data, pos + 9);
        if (size > area.end - pos - 10)
            return stop(pos);
        pos += 10;
        if (size == 0)
            continue;
        frame.body = pos;
        frame.size = qsizetype(size);
        pos += frame.size;
        if (!on_frame(frame))
            return {pos, true};
    }
    return stop(std::min(pos, area.end));
}

// Which frame is the cover: the first front cover (picture type 3), else
// the first picture of type 0 ("other"), which ffmpeg writes for every
// attached picture and older taggers wrote for the cover; none without
// either. A back cover or a picture of any other type is never the cover.
std::optional<Frame> cover_frame(const FrameArea& area);

// The picture type of an APIC body: the byte after the MIME type's
// terminator; none when the body ends before it.
std::optional<std::uint32_t> picture_type(const QByteArray& content);

// The record key a text frame holds ("artist" for TPE1); empty for other
// frames.
QString text_frame_key(std::uint32_t id);

// The record key a TXXX frame stands in for when the standard frame is
// empty: "bpm" for the description "BPM", "key" for "INITIALKEY" and "KEY"
// (as key and tempo tools write them, in any letter case); empty for every
// other TXXX and for a body that is no TXXX.
QString stand_in_key(const QByteArray& content);

// Which frames of an area the record owns, frame by frame in walk order: the
// text frames of its fields, TYER/TDAT/TIME, the first COMM without a
// description (the comment), this program's POPM, TXXX of the three known
// descriptions in any letter case. Further comments, comments with a
// description (iTunNORM, iTunSMPB) and other players' POPM frames are not the
// record's. The cover's APIC is told by cover_frame.
class Ownership {
public:
    bool owns(std::uint32_t id, const QByteArray& content);

private:
    bool comment_taken_ = false;
};

// A POPM frame's owner and the stars its rating byte gives (empty for 0);
// none without the owner's terminator.
struct Popularimeter {
    QByteArray owner;
    QString rating;
};
std::optional<Popularimeter> popularimeter(const QByteArray& body);

// Where a POPM frame in version-3 form (header included, not compressed or
// encrypted) holds its owner and its rating byte; `rating_at` is the frame's
// size when the body ends after the owner. None without the owner's
// terminator.
struct PopmSpot {
    QByteArray owner;
    qsizetype rating_at = 0;
};
inline std::optional<PopmSpot> popm_spot(const QByteArray& v3_frame)
{
    if (v3_frame.size() < 10)
        return std::nullopt;
    const qsizetype owner_at = 10 + ((u8(v3_frame, 9) & V3_GROUPING) ? 1 : 0);
    const qsizetype owner_end = v3_frame.indexOf('\0', owner_at);
    if (owner_end < 0)
        return std::nullopt;
    return PopmSpot{v3_frame.mid(owner_at, owner_end - owner_at), owner_end + 1};
}

// The owner identifier under which this program keeps its rating.
inline constexpr char OWN_RATING_OWNER[] = "no@email";

// The rating byte a POPM of this owner gets for 1 to 5 stars (0 for none):
// this program's frame and Traktor's take 51 per star, every other player's
// the bytes Windows Media Player writes (1, 64, 128, 196, 255), which the
// players reading by Windows Media Player's ranges and those reading by
// 51-wide steps both read back as the same stars.
int rating_byte(const QByteArray& owner, int stars);

} // namespace selvane::id3walk
