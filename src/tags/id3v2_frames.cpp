#include "tags/id3v2.h"

#include "tags/id3v2_text.h"

namespace selvane {

using namespace id3text;

namespace {

std::uint32_t u8(const QByteArray& data, qsizetype at)
{
    return static_cast<unsigned char>(data.at(at));
}

std::uint32_t syncsafe_at(const QByteArray& data, qsizetype at)
{
    return (u8(data, at) & 0x7F) << 21 | (u8(data, at + 1) & 0x7F) << 14 | (u8(data, at + 2) & 0x7F) << 7 |
           (u8(data, at + 3) & 0x7F);
}

std::uint32_t be32_at(const QByteArray& data, qsizetype at)
{
    return u8(data, at) << 24 | u8(data, at + 1) << 16 | u8(data, at + 2) << 8 | u8(data, at + 3);
}

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool begins_with_tag(const QByteArray& data)
{
    return data.size() >= 10 && data.startsWith("ID3");
}

// The frame area of the tag at the start of `raw`: [begin, end).
struct FrameArea {
    int major = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
};

std::optional<FrameArea> locate_frames(const QByteArray& raw)
{
    if (!begins_with_tag(raw))
        return std::nullopt;
    FrameArea area;
    area.major = int(u8(raw, 3));
    const std::uint32_t flags = u8(raw, 5);
    const qint64 tag_size = syncsafe_at(raw, 6);
    qint64 begin = 10;
    if ((flags & 0x40) && raw.size() >= 14) {
        // Version 4 counts the size field in the extended header's size; the
        // older versions do not.
        begin += area.major == 4 ? qint64(syncsafe_at(raw, 10)) : 4 + qint64(be32_at(raw, 10));
    }
    area.begin = begin;
    area.end = std::min<qint64>(10 + tag_size, raw.size());
    return area;
}

// Calls on_frame(id, body_begin, body_size) for each frame until it returns
// false or a stop condition holds: padding, a non-ASCII identifier, a size of
// zero or one that runs past the area.
template <class OnFrame>
void walk_frames(const QByteArray& data, qsizetype begin, qsizetype end, int major, OnFrame&& on_frame)
{
    qsizetype pos = begin;
    while (end - pos >= 10) {
        if (!is_ascii_letter(data.at(pos)))
            return;
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t c = u8(data, pos + i);
            if (c >= 0x80)
                return;
            id = id << 8 | c;
        }
        const qint64 size = major == 4 ? syncsafe_at(data, pos + 4) : be32_at(data, pos + 4);
        pos += 10;
        if (size == 0 || size > end - pos)
            return;
        const qsizetype body = pos;
        pos += qsizetype(size);
        if (!on_frame(id, body, qsizetype(size)))
            return;
    }
}

constexpr std::uint32_t fourcc(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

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

// TXXX: description and value; only three descriptions mean anything here.
void read_user_text(const QByteArray& body, TagRecord& record)
{
    const char encoding = body.at(0);
    const QByteArray rest = body.mid(1);
    QString description;
    QString value;
    if (is_wide(encoding)) {
        const qsizetype end = find_terminator(rest, 0, encoding);
        if (end < 0)
            return;
        const bool bom = encoding == UTF16_BOM;
        description = chop_trailing_nuls(decode_utf16(rest.constData(), end, bom));
        value = chop_trailing_nuls(decode_utf16(rest.constData() + end + 2, rest.size() - end - 2, bom));
    } else {
        const qsizetype end = rest.indexOf('\0');
        if (end < 0)
            return;
        const QByteArray d = rest.left(end);
        const QByteArray v = rest.mid(end + 1);
        if (encoding == UTF8) {
            description = QString::fromUtf8(d);
            value = QString::fromUtf8(v);
        } else {
            description = QString::fromLatin1(d);
            value = QString::fromLatin1(v);
        }
    }
    const QString lower = description.toLower();
    if (lower == QLatin1String("energy"))
        record.insert(QStringLiteral("energy"), value);
    else if (lower == QLatin1String("replaygain_track_gain"))
        record.insert(QStringLiteral("rg_gain"), value);
    else if (lower == QLatin1String("replaygain_track_peak"))
        record.insert(QStringLiteral("rg_peak"), value);
}

void read_rating(const QByteArray& body, TagRecord& record)
{
    const qsizetype owner_end = body.indexOf('\0');
    if (owner_end < 0)
        return;
    const int byte = owner_end + 1 < body.size() ? int(u8(body, owner_end + 1)) : 0;
    // Thresholds of the common five-star mapping: 1..51 is one star, and so on.
    const int stars = byte == 0 ? 0 : (byte + 50) / 51;
    record.insert(QStringLiteral("rating"), stars == 0 ? QString() : QString::number(stars));
}

TagRecord parse_frames(const QByteArray& data, qsizetype begin, qsizetype end, int major)
{
    TagRecord record;
    bool has_tdrc = false;
    std::optional<QString> tyer;
    walk_frames(data, begin, end, major, [&](std::uint32_t id, qsizetype at, qsizetype size) {
        const QByteArray body = data.mid(at, size);
        if (const auto key = text_frame_keys().constFind(id); key != text_frame_keys().cend()) {
            record.insert(*key, _decode_text_frame(body));
            has_tdrc = has_tdrc || id == fourcc("TDRC");
        } else if (id == fourcc("TYER")) {
            // Standard ID3v2.3 writers keep the year here.
            tyer = _decode_text_frame(body);
        } else if (id == fourcc("COMM")) {
            record.insert(QStringLiteral("comment"), _decode_comm_frame(body));
        } else if (id == fourcc("TXXX")) {
            read_user_text(body, record);
        } else if (id == fourcc("POPM")) {
            read_rating(body, record);
        }
        return true;
    });
    if (!has_tdrc && tyer)
        record.insert(QStringLiteral("date"), *tyer);
    return record;
}

} // namespace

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

TagRecord _parse_id3v2_frames(const QByteArray& area, int major)
{
    return parse_frames(area, 0, area.size(), major);
}

TagRecord _read_id3v2(const QByteArray& raw)
{
    const auto area = locate_frames(raw);
    if (!area || area->begin >= area->end)
        return {};
    return parse_frames(raw, area->begin, area->end, area->major);
}

Cover _extract_cover_from_id3v2(const QByteArray& raw)
{
    const auto area = locate_frames(raw);
    if (!area || area->begin >= area->end)
        return std::nullopt;
    Cover cover;
    walk_frames(raw, area->begin, area->end, area->major, [&](std::uint32_t id, qsizetype at, qsizetype size) {
        if (id != fourcc("APIC"))
            return true;
        cover = _decode_apic_frame(raw.mid(at, size));
        return false;
    });
    return cover;
}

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
    return std::max<std::int64_t>(14, 10 + std::int64_t(syncsafe_at(header, 6)));
}

QByteArray _strip_id3v2(const QByteArray& data)
{
    if (!begins_with_tag(data))
        return data;
    const std::int64_t end = _id3v2_tag_end(data);
    return end >= data.size() ? QByteArray() : data.mid(end);
}

} // namespace selvane
