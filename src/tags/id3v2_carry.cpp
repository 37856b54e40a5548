// Frames of an old tag that a rewrite keeps: everything the record and the
// cover do not own (DJ software's cue points and beat grids, lyrics,
// identifiers, further pictures), in their order, in ID3v2.3 form.

#include "tags/id3v2.h"

#include "i18n/catalogue.h"
#include "tags/id3v2_text.h"
#include "tags/id3v2_walk.h"

#include <vector>

namespace selvane {

using namespace id3text;
using namespace id3walk;

namespace {

// Pieces of a frame body that carries an encoding byte, in order.
enum class Field {
    Encoding,     // the encoding byte
    Fixed1,       // one byte of anything
    Fixed3,       // a language
    Fixed4,       // a time stamp
    Fixed8,       // a date
    Latin1Z,      // ISO-8859-1 string with terminator (MIME types, URLs, prices)
    TextZ,        // string in the frame's encoding with terminator
    TextRest,     // strings in the frame's encoding to the end, terminator optional
    BinaryRest,   // anything to the end
    SyncedLyrics, // repeated: string with terminator, 4-byte time stamp
};

using Layout = std::vector<Field>;

// The layouts of the ID3v2.4 frames with an encoding byte; none for frames
// without one, whose bytes are the same in both versions.
const Layout* layout_of(std::uint32_t id)
{
    using F = Field;
    static const Layout text{F::Encoding, F::TextRest};
    static const Layout user_text{F::Encoding, F::TextZ, F::TextRest};
    static const Layout user_url{F::Encoding, F::TextZ, F::BinaryRest};
    static const Layout comment{F::Encoding, F::Fixed3, F::TextZ, F::TextRest};
    static const Layout terms{F::Encoding, F::Fixed3, F::TextRest};
    static const Layout picture{F::Encoding, F::Latin1Z, F::Fixed1, F::TextZ, F::BinaryRest};
    static const Layout object{F::Encoding, F::Latin1Z, F::TextZ, F::TextZ, F::BinaryRest};
    static const Layout synced{F::Encoding, F::Fixed3, F::Fixed1, F::Fixed1, F::TextZ, F::SyncedLyrics};
    static const Layout ownership{F::Encoding, F::Latin1Z, F::Fixed8, F::TextRest};
    static const Layout commercial{F::Encoding, F::Latin1Z, F::Fixed8, F::Latin1Z, F::Fixed1,
                                   F::TextZ,     F::TextZ,   F::BinaryRest};
    switch (id) {
    case fourcc("TXXX"):
        return &user_text;
    case fourcc("WXXX"):
        return &user_url;
    case fourcc("COMM"):
    case fourcc("USLT"):
        return &comment;
    case fourcc("USER"):
        return &terms;
    case fourcc("APIC"):
        return &picture;
    case fourcc("GEOB"):
        return &object;
    case fourcc("SYLT"):
        return &synced;
    case fourcc("OWNE"):
        return &ownership;
    case fourcc("COMR"):
        return &commercial;
    default:
        return (id >> 24) == 'T' ? &text : nullptr;
    }
}

// Re-encodes every string of a version-4 body in UTF-16 with byte-order mark
// where it is UTF-8 or UTF-16 without mark, which ID3v2.3 does not know;
// other bodies stay as they are. None when the body does not fit its layout.
class Reencoder {
public:
    Reencoder(const QByteArray& body, char encoding) : in_(body), encoding_(encoding) {}

    std::optional<QByteArray> run(const Layout& layout)
    {
        for (const Field field : layout) {
            if (!take(field))
                return std::nullopt;
        }
        return out_;
    }

private:
    bool fixed(qsizetype n)
    {
        if (in_.size() - pos_ < n)
            return false;
        out_.append(in_.mid(pos_, n));
        pos_ += n;
        return true;
    }

    QByteArray wide(const QByteArray& bytes) const
    {
        return encode(decode_text(encoding_, bytes), UTF16_BOM);
    }

    bool text_z()
    {
        const qsizetype end = find_terminator(in_, pos_, encoding_);
        if (end < 0)
            return false;
        out_.append(wide(in_.mid(pos_, end - pos_))).append(terminator(UTF16_BOM));
        pos_ = end + terminator(encoding_).size();
        return true;
    }

    // Several strings may follow one another, each ended by a terminator but
    // the last; each keeps its place.
    void text_rest()
    {
        while (pos_ < in_.size()) {
            const qsizetype end = find_terminator(in_, pos_, encoding_);
            if (end < 0) {
                out_.append(wide(in_.mid(pos_)));
                pos_ = in_.size();
                return;
            }
            out_.append(wide(in_.mid(pos_, end - pos_))).append(terminator(UTF16_BOM));
            pos_ = end + terminator(encoding_).size();
        }
    }

    bool take(Field field)
    {
        switch (field) {
        case Field::Encoding:
            out_.append(UTF16_BOM);
            pos_ = 1;
            return true;
        case Field::Fixed1:
            return fixed(1);
        case Field::Fixed3:
            return fixed(3);
        case Field::Fixed4:
            return fixed(4);
        case Field::Fixed8:
            return fixed(8);
        case Field::Latin1Z: {
            const qsizetype end = in_.indexOf('\0', pos_);
            return end >= 0 && fixed(end + 1 - pos_);
        }
        case Field::TextZ:
            return text_z();
        case Field::TextRest:
            text_rest();
            return true;
        case Field::BinaryRest:
            return fixed(in_.size() - pos_);
        case Field::SyncedLyrics:
            while (pos_ < in_.size()) {
                if (!text_z() || !fixed(4))
                    return false;
            }
            return true;
        }
        return false;
    }

    const QByteArray& in_;
    const char encoding_;
    QByteArray out_;
    qsizetype pos_ = 0;
};

std::optional<QByteArray> to_v23_text(std::uint32_t id, const QByteArray& content)
{
    const Layout* layout = layout_of(id);
    if (!layout || content.isEmpty())
        return content;
    const char encoding = content.at(0);
    if (encoding == LATIN1 || encoding == UTF16_BOM)
        return content;
    if (encoding != UTF16_BE && encoding != UTF8)
        return std::nullopt;
    return Reencoder(content, encoding).run(*layout);
}

QByteArray be32(std::uint32_t n)
{
    const char bytes[] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(bytes, 4);
}

QByteArray id_bytes(std::uint32_t id)
{
    return be32(id);
}

QByteArray v23_frame(std::uint32_t id, std::uint32_t status, std::uint32_t format, const QByteArray& body)
{
    return id_bytes(id) + be32(std::uint32_t(body.size())) + char(status) + char(format) + body;
}

// A version-4 frame in version-3 form, or the reason it cannot be.
struct Converted {
    QByteArray frame;
    QString refusal;
};

Converted convert_v4_frame(const FrameArea& area, const Frame& frame)
{
    const QByteArray body = frame_body(area, frame);
    const std::uint32_t flags = frame.format_flags;
    // Tag alter, file alter and read-only move one bit up.
    const std::uint32_t status = (frame.status_flags << 1) & 0xE0;
    qsizetype pos = 0;
    QByteArray group;
    QByteArray method;
    std::optional<std::uint32_t> data_length;
    if (flags & V4_GROUPING)
        group = body.mid(pos++, 1);
    if (flags & V4_ENCRYPTION)
        method = body.mid(pos++, 1);
    if (flags & V4_LENGTH_INDICATOR) {
        if (body.size() >= pos + 4)
            data_length = syncsafe_at(body, pos);
        pos += 4;
    }
    if (pos > body.size())
        return {{}, QStringLiteral("beschädigt")};
    const QByteArray content = body.mid(pos);
    const bool compressed = flags & V4_COMPRESSION;
    const bool encrypted = flags & V4_ENCRYPTION;
    if (compressed || encrypted) {
        // Packed bytes go over only unopened: where the frame may hold text
        // in an encoding ID3v2.3 lacks, they would have to be opened.
        const QString how = compressed ? QStringLiteral("komprimiert") : QStringLiteral("verschlüsselt");
        if (layout_of(frame.id) || (compressed && !data_length))
            return {{}, how};
        QByteArray prefix;
        if (compressed)
            prefix += be32(*data_length);
        prefix += method + group;
        const std::uint32_t format = (compressed ? V3_COMPRESSION : 0) | (encrypted ? V3_ENCRYPTION : 0) |
                                     (group.isEmpty() ? 0 : V3_GROUPING);
        return {v23_frame(frame.id, status, format, prefix + content), {}};
    }
    const auto text = to_v23_text(frame.id, content);
    if (!text)
        return {{}, QStringLiteral("unlesbar")};
    // Nothing to keep; a frame of size 0 would end every reader's walk.
    if (group.isEmpty() && text->isEmpty())
        return {};
    return {v23_frame(frame.id, status, group.isEmpty() ? 0 : V3_GROUPING, group + *text), {}};
}

// The frame in version-3 form: a version-3 frame byte for byte, a version-4
// frame converted (or the reason it cannot be).
Converted v3_form(const FrameArea& area, const Frame& frame)
{
    if (area.major == 3)
        return {area.data.mid(frame.header, 10 + frame.size), {}};
    return convert_v4_frame(area, frame);
}

// Notes what a save compares or reuses of a frame the record owns.
void note_owned(const FrameArea& area, const Frame& frame, const QByteArray& content, CarriedFrames& carried)
{
    if (frame.id == fourcc("COMM") && content.size() >= 4) {
        carried.comment_language = content.mid(1, 3);
        return;
    }
    QString key = frame.id == fourcc("POPM") ? QStringLiteral("rating") : text_frame_key(frame.id);
    // The date goes into other frames in version 3 and is never kept.
    if (key.isEmpty() || key == QLatin1String("date"))
        return;
    // The reader takes the last frame of a kind; so does this.
    carried.kept.remove(key);
    // Several values in a version-3 frame stay as their writer put them. A
    // version-4 frame is rewritten all the same, and then in the form
    // ID3v2.3 names: one text, the values joined by "/".
    const bool several =
        area.major == 3 && !content.isEmpty() && decode_values(content.at(0), content.mid(1)).size() > 1;
    if (key != QLatin1String("rating") && !several)
        return;
    const Converted converted = v3_form(area, frame);
    if (converted.refusal.isEmpty() && !converted.frame.isEmpty())
        carried.kept.insert(key, converted.frame);
}

// Marks a carried frame that a change of the record or a removal of
// pictures reaches.
void note_piece(const Frame& frame, const QByteArray& content, bool packed, qsizetype at, qsizetype size,
                CarriedFrames& carried)
{
    CarriedPiece piece;
    piece.at = at;
    piece.size = size;
    if (frame.id == fourcc("APIC")) {
        piece.kind = CarriedPiece::Kind::Picture;
        const auto type = packed ? std::nullopt : picture_type(content);
        piece.picture_type = type ? int(*type) : -1;
    } else if (packed) {
        return;
    } else if (frame.id == fourcc("POPM") && popularimeter(content)) {
        piece.kind = CarriedPiece::Kind::Rating;
    } else if (frame.id == fourcc("TXXX") && !stand_in_key(content).isEmpty()) {
        piece.kind =
            stand_in_key(content) == QLatin1String("bpm") ? CarriedPiece::Kind::Tempo : CarriedPiece::Kind::Key;
    } else {
        return;
    }
    carried.pieces.push_back(piece);
}

} // namespace

CarriedFrames _carry_frames(const QByteArray& raw)
{
    CarriedFrames carried;
    const auto area = locate_frames(raw);
    if (!area)
        return carried;
    const NamedValue version{QStringLiteral("v"), area->source_major};
    if (area->source_major != 2 && area->source_major != 3 && area->source_major != 4) {
        // A layout no version this program knows describes: what it holds
        // cannot be told apart, so it cannot be kept either.
        carried.unreadable = _(QStringLiteral("tag_unknown_version"), {version});
        return carried;
    }
    carried.dropped = area->dropped;
    if (area->damaged)
        carried.unreadable = _(QStringLiteral("tag_unreadable_to_end"), {version});
    if (area->begin >= area->end)
        return carried;
    carried.shown = _read_id3v2(raw);
    const auto cover = cover_frame(*area);
    Ownership ownership;
    const WalkEnd end = walk_frames(*area, [&](const Frame& frame) {
        const QByteArray content = frame_content(*area, frame);
        const bool packed = is_packed(*area, frame);
        if (cover && frame.header == cover->header) {
            const Converted kept = v3_form(*area, frame);
            if (kept.refusal.isEmpty()) {
                carried.cover_frame = kept.frame;
                carried.cover_image = _decode_apic_frame(content).value_or(QByteArray());
            }
            return true;
        }
        if (!packed && ownership.owns(frame.id, content)) {
            note_owned(*area, frame, content, carried);
            return true;
        }
        const Converted converted = v3_form(*area, frame);
        if (!converted.refusal.isEmpty()) {
            carried.dropped << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(id_bytes(frame.id)),
                                                             converted.refusal);
            return true;
        }
        if (!converted.frame.isEmpty())
            note_piece(frame, content, packed, carried.frames.size(), converted.frame.size(), carried);
        carried.frames += converted.frame;
        // What the kept frames show once the record's own frame is gone.
        if (!packed && frame.id == fourcc("COMM") && _comment_frame(content).description.isEmpty() &&
            !carried.shadowed.contains(QStringLiteral("comment")))
            carried.shadowed << QStringLiteral("comment");
        return true;
    });
    if (!end.clean) {
        // What follows cannot be read as frames; a version-3 tag's rest goes
        // over as it stands, behind every frame, where readers stop as they
        // did before.
        if (area->major == 3 && area->source_major == 3)
            carried.frames += area->data.mid(end.pos, area->end - end.pos);
        else
            carried.unreadable = _(QStringLiteral("tag_unreadable_from"), {version, {QStringLiteral("pos"), end.pos}});
    }
    return carried;
}

} // namespace selvane
