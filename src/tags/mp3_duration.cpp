#include "tags/mp3_duration.h"
#include "core/file_access.h"

#include "tags/id3v2.h"

#include <QFile>

#include <array>
#include <cmath>
#include <cstdint>

namespace selvane {

namespace {

struct FrameHeader {
    int sample_rate = 0;
    int samples = 0; // per frame
    int length = 0;  // bytes, header included
    int bitrate = 0; // bit/s
    bool mpeg1 = false;
    bool mono = false;
};

std::optional<FrameHeader> parse_header(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return std::nullopt;
    static constexpr std::array<std::array<int, 15>, 5> kbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layers II, III
    }};
    static constexpr std::array<int, 3> rates{44100, 48000, 32000};
    FrameHeader f;
    f.mpeg1 = version == 3;
    f.mono = (h[3] >> 6) == 3;
    f.sample_rate = rates[std::size_t(rate_index)] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int table = f.mpeg1 ? (3 - layer) : (layer == 3 ? 3 : 4);
    f.bitrate = kbps[std::size_t(table)][std::size_t(bitrate_index)] * 1000;
    const int padding = (h[2] >> 1) & 1;
    if (layer == 3) {
        f.samples = 384;
        f.length = (12 * f.bitrate / f.sample_rate + padding) * 4;
    } else {
        f.samples = layer == 1 && !f.mpeg1 ? 576 : 1152;
        f.length = f.samples / 8 * f.bitrate / f.sample_rate + padding;
    }
    return f.length >= 4 ? std::optional<FrameHeader>(f) : std::nullopt;
}

std::optional<FrameHeader> header_at(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return std::nullopt;
    return parse_header(reinterpret_cast<const unsigned char*>(data.constData()) + at);
}

std::uint32_t be32(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// What a Xing/Info or VBRI header in the first frame tells. Such a frame
// holds no audio, whatever it counts.
struct StreamHeader {
    std::uint32_t frames = 0;            // 0: not counted
    std::optional<std::uint32_t> bytes;  // from this frame to the stream's end
    bool constant = false;               // "Info": LAME's and ffmpeg's mark of a CBR stream
};

std::optional<StreamHeader> stream_header(const QByteArray& frame, const FrameHeader& f)
{
    const qsizetype xing = 4 + (f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17));
    if (frame.size() >= xing + 8) {
        const QByteArray tag = frame.mid(xing, 4);
        if (tag == "Xing" || tag == "Info") {
            StreamHeader h;
            h.constant = tag == "Info";
            const std::uint32_t flags = be32(frame, xing + 4);
            qsizetype at = xing + 8;
            if ((flags & 1) && frame.size() >= at + 4) {
                h.frames = be32(frame, at);
                at += 4;
            }
            if ((flags & 2) && frame.size() >= at + 4)
                h.bytes = be32(frame, at);
            return h;
        }
    }
    if (frame.size() >= 36 + 18 && frame.mid(36, 4) == "VBRI") {
        StreamHeader h;
        h.bytes = be32(frame, 36 + 10);
        h.frames = be32(frame, 36 + 14);
        return h;
    }
    return std::nullopt;
}

QByteArray read_at(QIODevice& in, qint64 at, qint64 n)
{
    if (!in.seek(at))
        return {};
    return in.read(n);
}

int rounded_kbps(double bits, double seconds)
{
    return seconds > 0 ? int(std::lround(bits / seconds / 1000.0)) : 0;
}

// The audio frames from `pos` to the last whole one. Headers are read in
// blocks, so a long file costs one sequential read.
std::optional<Mp3Stream> walk_frames(QIODevice& in, qint64 pos, qint64 size)
{
    Mp3Stream s;
    double bytes = 0;
    int first_bitrate = 0;
    s.constant = true;
    QByteArray block;
    qint64 block_at = 0;
    while (pos + 4 <= size) {
        if (pos < block_at || pos + 4 > block_at + block.size()) {
            block_at = pos;
            block = read_at(in, pos, 256 * 1024);
            if (block.size() < 4)
                break;
        }
        const auto f = header_at(block, pos - block_at);
        if (!f || pos + f->length > size)
            break;
        if (s.frames == 0) {
            s.sample_rate = f->sample_rate;
            first_bitrate = f->bitrate;
        }
        s.constant = s.constant && f->bitrate == first_bitrate;
        ++s.frames;
        s.seconds += double(f->samples) / f->sample_rate;
        bytes += f->length;
        pos += f->length;
    }
    if (s.frames == 0)
        return std::nullopt;
    s.kbps = s.constant ? first_bitrate / 1000 : rounded_kbps(bytes * 8, s.seconds);
    return s;
}

} // namespace

std::optional<Mp3Stream> _mp3_stream(QIODevice& in)
{
    const qint64 size = in.size();
    qint64 pos = std::min<qint64>(_id3v2_tag_end(read_at(in, 0, 10)), size);
    // The first frame: a valid header whose successor is valid too, so a
    // stray sync pattern in leftover bytes is not taken for audio.
    const QByteArray window = read_at(in, pos, 64 * 1024);
    std::optional<FrameHeader> first;
    std::optional<FrameHeader> second;
    qsizetype offset = 0;
    for (; offset + 4 <= window.size(); ++offset) {
        first = header_at(window, offset);
        if (!first)
            continue;
        const QByteArray next = read_at(in, pos + offset + first->length, 4);
        second = header_at(next, 0);
        if (next.size() < 4 || second)
            break;
        first.reset();
    }
    if (!first)
        return std::nullopt;
    pos += offset;
    const auto header = stream_header(read_at(in, pos, first->length), *first);
    if (!header)
        return walk_frames(in, pos, size);

    // The header's count holds where the file still holds every byte it
    // counts. A file cut short (a broken download, a copy cut at some byte)
    // keeps a header that counts what is gone, so its frames are walked.
    const bool whole = header->bytes && *header->bytes > std::uint32_t(first->length) &&
                       pos + qint64(*header->bytes) <= size;
    if (header->frames == 0 || !whole || !second)
        return walk_frames(in, pos + first->length, size);
    Mp3Stream s;
    s.frames = header->frames;
    s.sample_rate = second->sample_rate;
    s.seconds = double(header->frames) * second->samples / second->sample_rate;
    s.constant = header->constant;
    // A constant rate is the frames' own; the bytes over the time would
    // count the header frame as audio too.
    s.kbps = s.constant ? second->bitrate / 1000
                        : rounded_kbps(double(*header->bytes - std::uint32_t(first->length)) * 8, s.seconds);
    return s;
}

std::optional<Mp3Stream> mp3_stream(const QString& path)
{
    QFile file(path);
    if (!open_for_reading(file))
        return std::nullopt;
    return _mp3_stream(file);
}

std::optional<double> _mp3_seconds(QIODevice& in)
{
    const auto s = _mp3_stream(in);
    return s ? std::optional<double>(s->seconds) : std::nullopt;
}

std::optional<double> mp3_seconds(const QString& path)
{
    const auto s = mp3_stream(path);
    return s ? std::optional<double>(s->seconds) : std::nullopt;
}

} // namespace selvane
