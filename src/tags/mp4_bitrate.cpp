#include "tags/mp4_bitrate.h"

#include "core/file_access.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>

namespace selvane {

namespace {

// A movie's boxes are read whole; a moov beyond this (a huge cover) is not.
constexpr qint64 kLargestMoov = 64 * 1024 * 1024;

std::uint64_t be(const QByteArray& data, qsizetype at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(data.at(at + i));
    return v;
}

// One box inside `data`: its type and where its content lies.
struct Box {
    QByteArray type;
    qsizetype content = 0;
    qsizetype end = 0;
};

// The boxes laid end to end in data[from, to); stops at the first that does
// not fit.
QList<Box> boxes_in(const QByteArray& data, qsizetype from, qsizetype to)
{
    QList<Box> out;
    qsizetype at = from;
    while (at + 8 <= to) {
        qint64 size = qint64(be(data, at, 4));
        qsizetype header = 8;
        if (size == 1) {
            if (at + 16 > to)
                break;
            size = qint64(be(data, at + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || size > to - at)
            break;
        out.append({data.mid(at + 4, 4), at + header, qsizetype(at + size)});
        at += qsizetype(size);
    }
    return out;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type, qsizetype skip = 0)
{
    for (const Box& b : boxes_in(data, parent.content + skip, parent.end)) {
        if (b.type == type)
            return b;
    }
    return std::nullopt;
}

// An MPEG-4 descriptor's length: up to four bytes of seven bits each.
std::optional<qsizetype> descriptor_length(const QByteArray& data, qsizetype* at, qsizetype end)
{
    qsizetype length = 0;
    for (int i = 0; i < 4; ++i) {
        if (*at >= end)
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(data.at((*at)++));
        length = length << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return length;
    }
    return length;
}

// avgBitrate of the DecoderConfigDescriptor in an esds box's content.
std::optional<std::uint32_t> esds_average(const QByteArray& data, const Box& esds)
{
    qsizetype at = esds.content + 4; // version and flags
    if (at >= esds.end || data.at(at++) != 0x03)
        return std::nullopt;
    if (!descriptor_length(data, &at, esds.end) || at + 3 > esds.end)
        return std::nullopt;
    const auto flags = static_cast<unsigned char>(data.at(at + 2));
    at += 3; // ES_ID, flags
    if (flags & 0x80)
        at += 2; // dependsOn_ES_ID
    if ((flags & 0x40) && at < esds.end)
        at += 1 + static_cast<unsigned char>(data.at(at)); // URL
    if (flags & 0x20)
        at += 2; // OCR_ES_ID
    if (at >= esds.end || data.at(at++) != 0x04)
        return std::nullopt;
    if (!descriptor_length(data, &at, esds.end) || at + 13 > esds.end)
        return std::nullopt;
    // objectTypeIndication, streamType, bufferSizeDB (3), maxBitrate (4).
    return std::uint32_t(be(data, at + 9, 4));
}

// The moov box of the file, read whole.
QByteArray read_moov(QIODevice& in)
{
    qint64 at = 0;
    const qint64 size = in.size();
    while (at + 8 <= size) {
        if (!in.seek(at))
            return {};
        const QByteArray head = in.read(16);
        if (head.size() < 8)
            return {};
        qint64 length = qint64(be(head, 0, 4));
        if (length == 1 && head.size() == 16)
            length = qint64(be(head, 8, 8));
        else if (length == 0)
            length = size - at;
        if (length < 8 || length > size - at)
            return {};
        if (head.mid(4, 4) == "moov") {
            if (length > kLargestMoov || !in.seek(at))
                return {};
            return in.read(length);
        }
        at += length;
    }
    return {};
}

} // namespace

bool mp4_audio_path(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m4a") || suffix == QLatin1String("mp4") || suffix == QLatin1String("m4b") ||
           suffix == QLatin1String("m4p");
}

std::optional<int> _mp4_average_kbps(QIODevice& in)
{
    const QByteArray moov = read_moov(in);
    if (moov.size() < 8)
        return std::nullopt;
    const QList<Box> top = boxes_in(moov, 0, moov.size());
    if (top.isEmpty())
        return std::nullopt;
    for (const Box& trak : boxes_in(moov, top.front().content, top.front().end)) {
        if (trak.type != "trak")
            continue;
        const auto mdia = child(moov, trak, "mdia");
        const auto hdlr = mdia ? child(moov, *mdia, "hdlr") : std::nullopt;
        // Version and flags, pre_defined, then the handler's type.
        if (!hdlr || hdlr->content + 12 > hdlr->end || moov.mid(hdlr->content + 8, 4) != "soun")
            continue;
        const auto minf = child(moov, *mdia, "minf");
        const auto stbl = minf ? child(moov, *minf, "stbl") : std::nullopt;
        // stsd: version and flags, entry count, then the sample entries.
        const auto stsd = stbl ? child(moov, *stbl, "stsd") : std::nullopt;
        const auto entry = stsd ? child(moov, *stsd, "mp4a", 8) : std::nullopt;
        if (!entry || entry->content + 28 > entry->end)
            return std::nullopt;
        // The audio sample entry's fields; a QuickTime version 1 or 2 entry
        // has 16 or 36 bytes more before its boxes.
        const auto version = be(moov, entry->content + 8, 2);
        const qsizetype fields = version == 1 ? 44 : version == 2 ? 64 : 28;
        const auto esds = child(moov, *entry, "esds", fields);
        const auto average = esds ? esds_average(moov, *esds) : std::nullopt;
        if (!average || *average == 0)
            return std::nullopt;
        return int(std::lround(*average / 1000.0));
    }
    return std::nullopt;
}

std::optional<int> mp4_average_kbps(const QString& path)
{
    QFile file(path);
    if (!open_for_reading(file))
        return std::nullopt;
    return _mp4_average_kbps(file);
}

} // namespace selvane
