#include "tags/wav_info.h"

#include "tags/id3v1.h"

#include <QStringDecoder>
#include <QtEndian>

#include <array>
#include <optional>
#include <vector>

namespace selvane {

namespace {

// The sub-chunks the record owns, in the order a list gains them.
struct InfoField {
    const char* id;
    const char* key;
};
constexpr std::array<InfoField, 8> FIELDS{{
    {"INAM", "title"},
    {"IART", "artist"},
    {"IPRD", "album"},
    {"ICRD", "date"},
    {"IGNR", "genre"},
    {"ICMT", "comment"},
    // TagLib and ffmpeg write the track as IPRT; some tools as ITRK.
    {"IPRT", "tracknumber"},
    {"ITRK", "tracknumber"},
}};

const char* key_of(const QByteArray& id)
{
    for (const InfoField& f : FIELDS) {
        if (id == f.id)
            return f.key;
    }
    return nullptr;
}

// Windows-1252 where it differs from ISO-8859-1: 0x80 to 0x9F; the five
// bytes it leaves undefined stay the control characters Windows maps them to.
constexpr std::array<char16_t, 32> CP1252_HIGH{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The text of a sub-chunk's data: up to its first zero byte.
QByteArray text_bytes(const QByteArray& data)
{
    const qsizetype nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}

bool is_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray& data)
{
    const QByteArray bytes = text_bytes(data);
    if (is_utf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text.append(u >= 0x80 && u <= 0x9F ? QChar(CP1252_HIGH[u - 0x80]) : QChar(u));
    }
    return text;
}

// The text in Windows-1252, or none when a character does not fit it.
std::optional<QByteArray> cp1252(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        qsizetype at = -1;
        for (std::size_t i = 0; i < CP1252_HIGH.size() && at < 0; ++i) {
            if (CP1252_HIGH[i] == u)
                at = qsizetype(i);
        }
        if (at < 0)
            return std::nullopt;
        out.append(char(0x80 + at));
    }
    return out;
}

// One sub-chunk as it lies in the list: identifier, data, and its whole
// bytes (header, data, pad byte where there is one).
struct Item {
    QByteArray id;
    QByteArray data;
    QByteArray bytes;
};

struct Parsed {
    std::vector<Item> items;
    // What follows the last sub-chunk that lies whole in the list.
    QByteArray rest;
};

Parsed parse(const QByteArray& list)
{
    Parsed parsed;
    qsizetype pos = 4;
    while (list.size() - pos >= 8) {
        const quint32 size = qFromLittleEndian<quint32>(list.constData() + pos + 4);
        if (qint64(size) > list.size() - pos - 8)
            break;
        // The last sub-chunk's pad byte may be missing.
        const qsizetype end = std::min<qsizetype>(list.size(), pos + 8 + qsizetype(size) + (size & 1));
        parsed.items.push_back({list.mid(pos, 4), list.mid(pos + 8, size), list.mid(pos, end - pos)});
        pos = end;
    }
    parsed.rest = list.mid(pos);
    return parsed;
}

// A sub-chunk as TagLib and ffmpeg write it: the text and its zero byte,
// padded to an even size.
QByteArray render(const QByteArray& id, const QString& value, bool legacy)
{
    std::optional<QByteArray> text = legacy ? cp1252(value) : std::nullopt;
    // Windows-1252 bytes that happen to be valid UTF-8 ("Ã©") would read back
    // as other letters: such a value goes in as UTF-8.
    if (!text || (is_utf8(*text) && *text != value.toUtf8()))
        text = value.toUtf8();
    const QByteArray data = *text + '\0';
    QByteArray out = id;
    out.resize(8);
    qToLittleEndian(quint32(data.size()), out.data() + 4);
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

} // namespace

TagRecord _read_wav_info(const QByteArray& list)
{
    TagRecord record;
    if (!list.startsWith("INFO"))
        return record;
    // A repeated field reads as its last value, as TagLib and ffmpeg read it.
    for (const Item& item : parse(list).items) {
        const char* key = key_of(item.id);
        const QString value = key ? decode(item.data) : QString();
        if (!value.isEmpty())
            record.insert(QLatin1String(key), value);
    }
    return record;
}

QByteArray _wav_info_in_step(const QByteArray& list, const TagRecord& before, const TagRecord& after)
{
    if (!list.startsWith("INFO"))
        return {};
    const Parsed parsed = parse(list);
    bool legacy = false;
    for (const Item& item : parsed.items)
        legacy = legacy || !is_utf8(text_bytes(item.data));

    std::vector<std::optional<QByteArray>> out;
    for (const Item& item : parsed.items)
        out.emplace_back(item.bytes);
    for (const InfoField& f : FIELDS) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < parsed.items.size(); ++i) {
            if (parsed.items[i].id == f.id)
                at.push_back(i);
        }
        const QString key = QLatin1String(f.key);
        const QString value = after.value(key);
        // Judged by the value readers show (the last), written once where
        // the first stood.
        if (at.empty() || !_old_field_follows(decode(parsed.items[at.back()].data), value, before.value(key), value))
            continue;
        for (const std::size_t i : at)
            out[i] = std::nullopt;
        if (!value.isEmpty())
            out[at.front()] = render(f.id, value, legacy);
    }
    QByteArray result("INFO");
    for (const auto& bytes : out) {
        if (bytes)
            result += *bytes;
    }
    // A field the list has no sub-chunk for gains one where the save sets it
    // (the track once, as IPRT).
    QStringList held;
    for (const Item& item : parsed.items) {
        if (const char* key = key_of(item.id))
            held << QLatin1String(key);
    }
    for (const InfoField& f : FIELDS) {
        const QString key = QLatin1String(f.key);
        const QString value = after.value(key);
        if (held.contains(key) || !_old_field_follows(QString(), value, before.value(key), value))
            continue;
        // After a last sub-chunk that lacks its pad byte, the next must
        // still begin at an even offset.
        if (result.size() % 2)
            result.append('\0');
        result += render(f.id, value, legacy);
        held << key;
    }
    return result + parsed.rest;
}

} // namespace selvane
