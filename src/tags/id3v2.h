#pragma once

#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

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

// A COMM body's parts; the description and text with several values joined
// as in text frames.
struct CommentFrame {
    QByteArray language;
    QString description;
    QString text;
};
CommentFrame _comment_frame(const QByteArray& body);

// The genre names one TCON value stands for: ID3v1 genre numbers, bare
// ("13") or as references ("(13)", "(13)Pop", "(RX)", "(CR)"), become their
// names; a text after references refines them and is taken instead of the
// last one; several references are joined by "/". Other text stays as it is.
QString _genre_from_tcon(const QString& value);
// The ID3v1 genre of a number (0 to 191, with the Winamp extensions), or
// empty.
QString _id3v1_genre(int number);

// The record an ID3v1 or v1.1 tag (the 128 bytes beginning with "TAG" at the
// end of an MP3 file) holds: title, artist, album, date (the year), comment,
// tracknumber (v1.1) and genre (by number); empty texts are left out. Empty
// for anything that is not such a tag.
TagRecord _read_id3v1(const QByteArray& last128);

// How a date goes into an ID3v2.3 tag, which has no TDRC: TYER holds the
// year (exactly four digits), TDAT day and month ("DDMM"), TIME hour and
// minute ("HHMM"). `lost` is empty when the date fits whole; otherwise it
// says what of the date the three frames cannot hold.
struct V23Date {
    QString year;
    QString day_month;
    QString time;
    QString lost;
};
V23Date _v23_date(const QString& date);
// The date TYER, TDAT and TIME of a version-3 tag give: "YYYY", "YYYY-MM-DD"
// or "YYYY-MM-DDTHH:MM"; TDAT and TIME only count beside a four-digit year
// and when they are valid. A TYER that is not four digits stays as it is.
QString _date_from_v23(const QString& year, const QString& day_month, const QString& time);

// The frame area of a tag and its major version to a record.
TagRecord _parse_id3v2_frames(const QByteArray& area, int major);

// Bytes that begin with a tag (a whole MP3 file or a prefix of it holding the
// tag, or the data of a WAV tag chunk) to a record; empty without a tag.
TagRecord _read_id3v2(const QByteArray& raw);
// The image of the cover of the same input, or none. The cover is the first
// front cover (APIC picture type 3), else the first picture of type 0
// ("other", as ffmpeg writes every picture); a back cover or a picture of
// another type is never the cover (a back cover alone: none).
Cover _extract_cover_from_id3v2(const QByteArray& raw);

// One picture of a tag as its writer stored it.
struct Id3Picture {
    int type = 3;
    QString mime;
    QString description;
    QByteArray image;
};
// Every readable APIC frame of the same input, in tag order.
std::vector<Id3Picture> _id3v2_pictures(const QByteArray& raw);

// A carried frame that a save changes or leaves out when the record or the
// user asks so: another player's POPM (its rating byte follows the record's
// rating), a TXXX standing in for the tempo or key (gone when that field
// changes), a further picture (gone when the user removes pictures of its
// type).
struct CarriedPiece {
    enum class Kind { Rating, Tempo, Key, Picture };
    Kind kind = Kind::Picture;
    // The frame's place in CarriedFrames::frames, its header included.
    qsizetype at = 0;
    qsizetype size = 0;
    // Picture: its type; -1 when it cannot be read (a compressed frame).
    int picture_type = -1;
};

// What a rewrite keeps of an old tag: every frame that neither the record
// (see id3walk::Ownership: its text frames, TYER/TDAT/TIME, the first comment
// without a description, this program's POPM, TXXX of the three record
// descriptions in any letter case) nor the cover's APIC owns, in their former
// order, as ID3v2.3 frames.
//
// A version-3 tag's frames are copied byte for byte. A version-2 tag's frames
// are renamed to their version-3 counterparts (see upgrade_v22); those
// without one are named in `dropped`. A version-4 tag's frames get plain
// sizes and version-3 flags; strings in UTF-8 or UTF-16 without mark are
// re-encoded as UTF-16 with mark where the frame's layout is known (text
// frames, TXXX, WXXX, COMM, USLT, SYLT, USER, APIC, GEOB, OWNE, COMR), other
// bytes stay as they are. A compressed or encrypted version-4 frame goes over
// with its packed bytes unchanged when its layout holds no text; otherwise,
// and when its bytes do not fit its layout, it is left out and named in
// `dropped` ("USLT (komprimiert)").
//
// `pieces` tell where among the frames lie those a change reaches (see
// CarriedPiece). `shown` is the record the old tag reads as; a save compares
// the new record with it. `kept` holds, in version-3 form, owned frames that
// a save writes back as they stand while their field shows the same value:
// version-3 text frames holding several values, by their key (so "piman"
// and "jzig" stay two values for TagLib and mutagen rather than becoming the
// text "piman/jzig"), and this program's POPM under "rating" (a play counter
// MediaMonkey keeps under the same owner stays). `cover_frame` is the front
// cover's frame, written back with its description and MIME type while the
// cover is `cover_image`.
//
// Beside the frames it tells the builder what the old tag's foreign frames
// would show for a field once the field's own frame is gone, so that an
// emptied field stays empty: `shadowed` lists such keys (a further comment
// without description, an ID3v1 value the file layer adds).
// `comment_language` is the language of the comment frame the record owns,
// kept through a rewrite.
//
// `unreadable` is set when the old tag could not be read to its end and its
// unread rest cannot be carried (a version-4 or version-2 tag); the caller
// must not replace such a tag. The unread rest of a version-3 tag is carried
// as it stands, after all other frames.
struct CarriedFrames {
    QByteArray frames;
    std::vector<CarriedPiece> pieces;
    QStringList dropped;
    QStringList shadowed;
    TagRecord shown;
    QHash<QString, QByteArray> kept;
    QByteArray cover_frame;
    QByteArray cover_image;
    QByteArray comment_language = QByteArrayLiteral("eng");
    QString unreadable;
};
CarriedFrames _carry_frames(const QByteArray& raw);

// Which pictures a save removes besides the cover it is given: those of
// some picture types (3 and 0 for every picture that may be the cover), or
// all.
struct PictureRemoval {
    bool all = false;
    QList<int> types;
    bool removes(int type) const { return all || types.contains(type); }
};

Cover _decode_apic_frame(const QByteArray& body);
// Front-cover APIC body with an empty description; the MIME type is the
// image's own by its signature (_image_mime), "image/jpeg" for data of no
// known format, which readers that look at the type still show.
QByteArray _encode_apic_frame(const QByteArray& image);

// The MIME type of an image by its signature (PNG, JPEG, GIF, WebP, BMP),
// "application/octet-stream" for anything else.
QString _image_mime(const QByteArray& image);

// A complete ID3v2.3 tag from a record and an optional cover, followed by
// the frames carried over from the old tag (see _carry_frames). A field
// whose value is what the old tag shows keeps its frame as it was (see
// CarriedFrames::kept); a changed rating goes into every POPM, each in its
// owner's scale; a changed tempo or key drops the TXXX frames standing in
// for it; `removal` drops carried pictures. Throws TagTooLarge when the
// frames reach 2^28 bytes.
QByteArray _build_id3v2(const TagRecord& record, const Cover& cover = std::nullopt, const CarriedFrames& carried = {},
                        const PictureRemoval& removal = {});

// `tag` (a version 3 tag as _build_id3v2 makes it) grown to `total` bytes
// with padding, its size field set to match; unchanged when it is as large
// already. Throws TagTooLarge past the size field's reach.
QByteArray _pad_id3v2(const QByteArray& tag, std::int64_t total);

// The padding a tag of `tag_size` bytes gets when its file is rewritten
// whole, so that later saves fit in place: 2 KiB, an eighth of the tag for
// large covers, at most 1 MiB.
std::int64_t _tag_padding(std::int64_t tag_size);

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
