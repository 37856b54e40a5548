/*
 * Reads the frames of an ID3v2 tag into a TagRecord or a cover, and decides which frames the
 * record owns. locate_frames settles where the frames lie, walk_frames hands them out, and
 * frame_content takes off the prefixes before a body is decoded; all three must be given the same
 * FrameArea. parse_frames gathers the values in one walk and settles which source wins afterwards.
 * Ownership has to agree with that parser, because a rewrite carries over the frames it does not
 * claim.
 */
#include "tags/id3v2.h"
#include "tags/tag_record.h"

#include "tags/id3v2_text.h"
#include "tags/id3v2_walk.h"

namespace selvane {

using namespace id3text;

using namespace id3walk;

namespace {

// Maps a frame's four ID characters, read as one big-endian number, to its record key, so that a
// walk can look up frame.id directly. Built once, on the first call.
const QHash<std::uint32_t, QString>& text_frame_keys()
{
    static const QHash<std::uint32_t, QString> map = [] {
        QHash<std::uint32_t, QString> m;
        for (auto it = _FID_TO_EASY().cbegin(); it != _FID_TO_EASY().cend(); ++it)
            m.insert(be32_at(it.key(), 0), it.value());
        return m;
    }();
    return map;
}

struct UserText {
    QString description;
    QString value;
};

// TXXX: description and value, each without trailing terminators in any
// encoding; none without the terminator after the description.
std::optional<UserText> user_text(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    const char encoding = body.at(0);
    const QByteArray rest = body.mid(1);
    UserText text;
    if (is_wide(encoding)) {
        // The end is a byte offset into rest, and the terminator of a wide encoding takes two
        // bytes, hence end + 2 for the value.
        const qsizetype end = find_terminator(rest, 0, encoding);
        if (end < 0)
            return std::nullopt;
        const bool bom = encoding == UTF16_BOM;
        text.description = chop_trailing_nuls(decode_utf16(rest.constData(), end, bom));
        text.value = join_values(decode_values(encoding, rest.mid(end + 2)));
    } else {
        const qsizetype end = rest.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        const QByteArray d = rest.left(end);
        text.description = encoding == UTF8 ? QString::fromUtf8(d) : QString::fromLatin1(d);
        // Writers end the value with a terminator of its own as well
        // ("ENERGY\0" "5\0"), and version 4 puts one between values.
        text.value = join_values(decode_values(encoding == UTF8 ? UTF8 : LATIN1, rest.mid(end + 1)));
    }
    return text;
}

// The record key a TXXX description stands for, compared in lower case;
// empty for descriptions the record does not hold.
QString user_text_key(const QString& description)
{
    const QString lower = description.toLower();
    if (lower == QLatin1String("energy"))
        return QStringLiteral("energy");
    if (lower == QLatin1String("replaygain_track_gain"))
        return QStringLiteral("rg_gain");
    if (lower == QLatin1String("replaygain_track_peak"))
        return QStringLiteral("rg_peak");
    return {};
}

// Tempo and key that key and tempo tools leave in user-defined frames
// ("BPM", "INITIALKEY", "KEY"); they stand in for empty standard frames.
struct UserTempoKey {
    QString bpm;
    QString initial_key;
    QString key;

    // Where a TXXX of this description goes; none for other descriptions.
    QString* slot(const QString& description)
    {
        const QString upper = description.toUpper();
        return upper == QLatin1String("BPM")          ? &bpm
               : upper == QLatin1String("INITIALKEY") ? &initial_key
               : upper == QLatin1String("KEY")        ? &key
                                                      : nullptr;
    }
};

void read_user_text(const QByteArray& body, TagRecord& record, UserTempoKey& stand_ins)
{
    const auto text = user_text(body);
    if (!text)
        return;
    if (const QString key = user_text_key(text->description); !key.isEmpty()) {
        record.insert(key, text->value);
        return;
    }
    QString* slot = stand_ins.slot(text->description);
    if (slot && slot->isEmpty())
        *slot = text->value;
}

QString genre_text(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    QStringList names;
    // Each value passes through _genre_from_tcon by itself before joining, so a reference in one
    // value cannot be mixed up with the text of the next.
    for (const QString& value : decode_values(body.at(0), body.mid(1)))
        names << _genre_from_tcon(value);
    return join_values(names);
}

TagRecord parse_frames(const FrameArea& area)
{
    TagRecord record;
    bool has_tdrc = false;
    std::optional<QString> year;
    QString day_month;
    QString time;
    bool comment_seen = false;
    std::optional<QString> own_rating;
    std::optional<QString> first_rating;
    UserTempoKey stand_ins;
    walk_frames(area, [&](const Frame& frame) {
        if (is_packed(area, frame))
            return true;
        const std::uint32_t id = frame.id;
        const QByteArray body = frame_content(area, frame);
        if (const auto key = text_frame_keys().constFind(id); key != text_frame_keys().cend()) {
            // The insert replaces an earlier value, so the last frame of a kind wins; note_owned
            // relies on this when it picks the frame to keep.
            record.insert(*key, id == fourcc("TCON") ? genre_text(body) : _decode_text_frame(body));
            has_tdrc = has_tdrc || id == fourcc("TDRC");
        } else if (id == fourcc("TYER")) {
            // ID3v2.3 keeps the year here, day and month in TDAT, the time in
            // TIME.
            year = _decode_text_frame(body);
        } else if (id == fourcc("TDAT")) {
            day_month = _decode_text_frame(body);
        } else if (id == fourcc("TIME")) {
            time = _decode_text_frame(body);
        } else if (id == fourcc("COMM")) {
            // The comment is the first one without a description; iTunNORM,
            // iTunSMPB and the like are data, not comments.
            const CommentFrame comment = _comment_frame(body);
            // An empty comment without description also counts as seen. Ownership::owns claims the
            // same frame, so a save replaces exactly the comment shown here.
            if (!comment_seen && comment.description.isEmpty()) {
                record.insert(QStringLiteral("comment"), comment.text);
                comment_seen = true;
            }
        } else if (id == fourcc("TXXX")) {
            read_user_text(body, record, stand_ins);
        } else if (id == fourcc("POPM")) {
            if (const auto popm = popularimeter(body)) {
                if (popm->owner == OWN_RATING_OWNER)
                    own_rating = popm->rating;
                else if (!first_rating)
                    first_rating = popm->rating;
            }
        }
        return true;
    });
    // TDRC wins wherever it stands in the tag; the version-3 date frames matter only without it,
    // and TDAT or TIME without TYER gives no date.
    if (!has_tdrc && year)
        record.insert(QStringLiteral("date"), _date_from_v23(*year, day_month, time));
    if (const QString bpm = _tempo_as_held(stand_ins.bpm); record.value(QStringLiteral("bpm")).isEmpty() && !bpm.isEmpty())
        record.insert(QStringLiteral("bpm"), bpm);
    const QString user_key = stand_ins.initial_key.isEmpty() ? stand_ins.key : stand_ins.initial_key;
    if (record.value(QStringLiteral("key")).isEmpty() && !user_key.isEmpty())
        record.insert(QStringLiteral("key"), user_key);
    // own_rating is set even when this program's frame says zero stars, as an empty string. Such a
    // frame therefore hides another player's rating instead of falling back to it.
    if (own_rating || first_rating)
        record.insert(QStringLiteral("rating"), own_rating ? *own_rating : *first_rating);
    return record;
}

} // namespace

namespace id3walk {

// The search starts at 1 to step over the encoding byte, which may itself be 0. With "image/jpeg"
// the terminator is at 11 and the type at 12; a body that ends at the terminator has no type.
std::optional<std::uint32_t> picture_type(const QByteArray& body)
{
    const qsizetype mime_end = body.indexOf('\0', 1);
    if (body.size() < 4 || mime_end < 0 || mime_end + 1 >= body.size())
        return std::nullopt;
    return u8(body, mime_end + 1);
}

// Gives an empty string for an ID outside the map, which note_owned takes as nothing to keep.
QString text_frame_key(std::uint32_t id)
{
    return text_frame_keys().value(id);
}

// Borrows slot() from a throwaway UserTempoKey and looks only at which member it points to, so the
// list of descriptions stays in one place. INITIALKEY and KEY both give "key".
QString stand_in_key(const QByteArray& content)
{
    const auto text = user_text(content);
    if (!text)
        return {};
    UserTempoKey stand_ins;
    QString* slot = stand_ins.slot(text->description);
    if (!slot)
        return {};
    return slot == &stand_ins.bpm ? QStringLiteral("bpm") : QStringLiteral("key");
}

int rating_byte(const QByteArray& owner, int stars)
{
    if (stars < 1 || stars > 5)
        return 0;
    // Traktor writes and reads 51 per star, as this program does; Windows
    // Media Player, MusicBee, Winamp and MediaMonkey read by ranges (1-31 one
    // star, 32-95 two, 96-159 three, 160-223 four, 224-255 five), where 51
    // would read as two stars.
    if (owner == OWN_RATING_OWNER || owner == "traktor@native-instruments.de")
        return stars * 51;
    // Each value lies in its range above and also reads back through popularimeter as the same
    // stars: 64 gives (64 + 50) / 51 = 2, and 196 gives 246 / 51 = 4.
    static constexpr int by_ranges[] = {1, 64, 128, 196, 255};
    return by_ranges[stars - 1];
}

// Needs only the owner's terminator. A body that ends there reads as byte 0, meaning no rating,
// and the play counter is not looked at.
std::optional<Popularimeter> popularimeter(const QByteArray& body)
{
    const qsizetype owner_end = body.indexOf('\0');
    if (owner_end < 0)
        return std::nullopt;
    const int byte = owner_end + 1 < body.size() ? int(u8(body, owner_end + 1)) : 0;
    // Thresholds of the common five-star mapping: 1..51 is one star, and so on.
    const int stars = byte == 0 ? 0 : (byte + 50) / 51;
    return Popularimeter{body.left(owner_end), stars == 0 ? QString() : QString::number(stars)};
}

} // namespace id3walk

// Puts seven bits into each byte, lowest group last: 300 is 2 * 128 + 44 and becomes 00 00 02 2C.
// Four bytes hold 28 bits, and higher ones are lost, so the size must be checked before the call.
QByteArray _syncsafe_enc(std::uint32_t n)
{
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[i] = char(n & 0x7F);
        n >>= 7;
    }
    return out;
}

std::uint32_t _syncsafe_dec(const QByteArray& b)
{
    std::uint32_t n = 0;
    for (char c : b)
        n = n << 7 | (std::uint8_t(c) & 0x7F);
    return n;
}

namespace id3walk {

// Undoes unsynchronisation: FF 00 E0 becomes FF E0. Just one zero goes after each FF, so FF 00 00
// keeps its second zero as data.
QByteArray resync(const QByteArray& data)
{
    if (!data.contains('\xFF'))
        return data;
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data.at(i));
        if (data.at(i) == '\xFF' && i + 1 < data.size() && data.at(i + 1) == '\0')
            ++i;
    }
    return out;
}

std::optional<FrameArea> locate_frames(const QByteArray& raw)
{
    if (!begins_with_tag(raw))
        return std::nullopt;
    FrameArea area;
    area.major = int(u8(raw, 3));
    // source_major keeps the version the file had, while major names the layout of data; they
    // differ once a version-2 tag has been upgraded.
    area.source_major = area.major;
    area.flags = u8(raw, 5);
    if (area.major == 2) {
        const auto up = upgrade_v22(raw);
        if (!up) {
            // A compressed version-2 tag: nothing in it can be read.
            area.data = raw;
            // An empty range tells callers that there is nothing to walk.
            area.begin = area.end = 10;
            area.damaged = true;
            return area;
        }
        area.major = 3;
        area.flags = 0;
        area.data = up->tag;
        area.begin = 10;
        area.end = up->tag.size();
        area.dropped = up->dropped;
        area.damaged = up->damaged;
        return area;
    }
    // The size field may promise more than raw holds, so the end is cut to the bytes at hand.
    const qint64 tag_end = std::min<qint64>(10 + qint64(syncsafe_at(raw, 6)), raw.size());
    area.data = raw;
    area.end = tag_end;
    if (area.major == 3 && (area.flags & TAG_UNSYNC)) {
        // Version 3 is resynchronised as a whole before the walk, leaving the header alone;
        // version 4 is done frame by frame in frame_body. The data may shrink, so the end is taken
        // anew.
        area.data = raw.left(10) + resync(raw.mid(10, tag_end - 10));
        area.end = area.data.size();
    }
    qint64 begin = 10;
    // An extended header whose size field says 6 moves the start to 20 in version 3 and to 16 in
    // version 4. A large size can push begin past end, which is why callers test begin >= end
    // before they walk.
    if ((area.flags & 0x40) && area.data.size() >= 14) {
        // Version 4 counts the size field in the extended header's size; the
        // older versions do not.
        begin += area.major == 4 ? qint64(syncsafe_at(area.data, 10)) : 4 + qint64(be32_at(area.data, 10));
    }
    area.begin = begin;
    return area;
}

// The body is cut out by its stored size first and resynchronised after, so the result can be
// shorter than frame.size. Version-3 data was already treated in locate_frames.
QByteArray frame_body(const FrameArea& area, const Frame& frame)
{
    const QByteArray body = area.data.mid(frame.body, frame.size);
    const bool unsynchronised =
        area.major == 4 && ((area.flags & TAG_UNSYNC) || (frame.format_flags & FRAME_UNSYNC_V4));
    return unsynchronised ? resync(body) : body;
}

// Skips the prefix bytes that the format flags announce; a version-3 frame with compression and
// grouping loses 4 + 1 bytes. It does not unpack: compressed or encrypted content stays so, and
// callers check is_packed. A body shorter than its prefixes gives an empty result.
QByteArray frame_content(const FrameArea& area, const Frame& frame)
{
    const QByteArray body = frame_body(area, frame);
    const std::uint32_t f = frame.format_flags;
    if (area.major != 4) {
        // Version 3 puts a decompressed size, an encryption method byte and a
        // group byte in front, in this order.
        return body.mid((f & V3_COMPRESSION ? 4 : 0) + (f & V3_ENCRYPTION ? 1 : 0) + (f & V3_GROUPING ? 1 : 0));
    }
    const int prefix = (f & V4_GROUPING ? 1 : 0) + (f & V4_ENCRYPTION ? 1 : 0) + (f & V4_LENGTH_INDICATOR ? 4 : 0);
    return body.mid(prefix);
}

// Takes the first front cover (type 3) and ends the walk there; failing that, the first picture of
// type 0. Pictures of other types, or without a readable type, are not taken as the cover.
std::optional<Frame> cover_frame(const FrameArea& area)
{
    std::optional<Frame> front;
    std::optional<Frame> other;
    walk_frames(area, [&](const Frame& frame) {
        if (frame.id != fourcc("APIC") || is_packed(area, frame))
            return true;
        const auto type = picture_type(frame_content(area, frame));
        if (type == 3u)
            front = frame;
        else if (type == 0u && !other)
            other = frame;
        return !front;
    });
    return front ? front : other;
}

// Must be asked once per unpacked frame, in tag order and with a fresh object for each walk,
// because it remembers whether the comment is taken. A frame claimed here is left to the builder
// to write again; claiming one the parser does not read would lose its data on a save.
bool Ownership::owns(std::uint32_t id, const QByteArray& content)
{
    if (text_frame_keys().contains(id) || id == fourcc("TYER") || id == fourcc("TDAT") || id == fourcc("TIME"))
        return true;
    if (id == fourcc("COMM")) {
        if (comment_taken_ || !_comment_frame(content).description.isEmpty())
            return false;
        comment_taken_ = true;
        return true;
    }
    if (id == fourcc("POPM")) {
        const auto popm = popularimeter(content);
        // Other players' ratings, and a POPM without an owner's terminator, are not owned and so
        // get carried over.
        return popm && popm->owner == OWN_RATING_OWNER;
    }
    if (id != fourcc("TXXX"))
        return false;
    const auto text = user_text(content);
    return text && !user_text_key(text->description).isEmpty();
}

} // namespace id3walk

TagRecord _parse_id3v2_frames(const QByteArray& area, int major)
{
    FrameArea whole;
    whole.major = major;
    whole.data = area;
    whole.end = area.size();
    return parse_frames(whole);
}

TagRecord _read_id3v2(const QByteArray& raw)
{
    const auto area = locate_frames(raw);
    if (!area || area->begin >= area->end)
        return {};
    return parse_frames(*area);
}

Cover _extract_cover_from_id3v2(const QByteArray& raw)
{
    const auto area = locate_frames(raw);
    if (!area || area->begin >= area->end)
        return std::nullopt;
    const auto frame = cover_frame(*area);
    return frame ? _decode_apic_frame(frame_content(*area, *frame)) : std::nullopt;
}

// The size field counts neither header nor footer: a size of 1000 ends at 1010, or at 1020 when a
// version-4 tag has a footer. Without a tag the end is 0.
std::int64_t _id3v2_tag_end(const QByteArray& header)
{
    if (!begins_with_tag(header))
        return 0;
    const bool footer = u8(header, 3) == 4 && (u8(header, 5) & 0x10);
    return 10 + std::int64_t(syncsafe_at(header, 6)) + (footer ? 10 : 0);
}

std::int64_t _id3v2_read_extent(const QByteArray& header)
{
    if (!begins_with_tag(header))
        return 0;
    // The floor of 14 covers the header and the four bytes locate_frames needs for an extended
    // header's size. A footer is left out, as it holds no frames.
    return std::max<std::int64_t>(14, 10 + std::int64_t(syncsafe_at(header, 6)));
}

QByteArray _strip_id3v2(const QByteArray& data)
{
    if (!begins_with_tag(data))
        return data;
    const std::int64_t end = _id3v2_tag_end(data);
    // A tag that claims to reach the end of the data or beyond leaves nothing. Only one tag is
    // taken off; a second one behind it stays.
    return end >= data.size() ? QByteArray() : data.mid(end);
}

} // namespace selvane
