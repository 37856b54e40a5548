#include "tags/mp3_duration.h"
#include "core/file_access.h"

#include "tags/id3v2.h"

#include <QFile>

#include <array>
#include <cstdint>

namespace selvane {

namespace {

struct FrameHeader {
    int sample_rate = 0;
    int samples = 0; // per frame
    int length = 0;  // bytes, header included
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
    const int bitrate = kbps[std::size_t(table)][std::size_t(bitrate_index)] * 1000;
    const int padding = (h[2] >> 1) & 1;
    if (layer == 3) {
        f.samples = 384;
        f.length = (12 * bitrate / f.sample_rate + padding) * 4;
    } else {
        f.samples = layer == 1 && !f.mpeg1 ? 576 : 1152;
        f.length = f.samples / 8 * bitrate / f.sample_rate + padding;
    }
    return f.length >= 4 ? std::optional<FrameHeader>(f) : std::nullopt;
}

std::uint32_t be32(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The frame count a Xing/Info or VBRI header in the first frame gives.
std::optional<std::uint32_t> header_frames(const QByteArray& frame, const FrameHeader& f)
{
    const qsizetype xing = 4 + (f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17));
    if (frame.size() >= xing + 12) {
        const QByteArray tag = frame.mid(xing, 4);
        if ((tag == "Xing" || tag == "Info") && (be32(frame, xing + 4) & 1))
            return be32(frame, xing + 8);
    }
    if (frame.size() >= 36 + 18 && frame.mid(36, 4) == "VBRI")
        return be32(frame, 36 + 14);
    return std::nullopt;
}

QByteArray read_at(QIODevice& in, qint64 at, qint64 n)
{
    if (!in.seek(at))
        return {};
    return in.read(n);
}

} // namespace

std::optional<double> _mp3_seconds(QIODevice& in)
{
    const qint64 size = in.size();
    qint64 pos = std::min<qint64>(_id3v2_tag_end(read_at(in, 0, 10)), size);
    // The first frame: a valid header whose successor is valid too, so a
    // stray sync pattern in leftover bytes is not taken for audio.
    const QByteArray window = read_at(in, pos, 64 * 1024);
    std::optional<FrameHeader> first;
    qsizetype offset = 0;
    for (; offset + 4 <= window.size(); ++offset) {
        const auto* p = reinterpret_cast<const unsigned char*>(window.constData()) + offset;
        first = parse_header(p);
        if (!first)
            continue;
        const QByteArray next = read_at(in, pos + offset + first->length, 4);
        if (next.size() < 4 || parse_header(reinterpret_cast<const unsigned char*>(next.constData())))
            break;
        first.reset();
    }
    if (!first)
        return std::nullopt;
    pos += offset;
    const QByteArray frame = read_at(in, pos, first->length);
    if (const auto frames = header_frames(frame, *first); frames && *frames > 0)
        return double(*frames) * first->samples / first->sample_rate;

    // No count in a header: walk the frames. Headers are read in blocks, so
    // a long file costs one sequential read.
    double seconds = 0;
    QByteArray block;
    qint64 block_at = 0;
    while (pos + 4 <= size) {
        if (pos < block_at || pos + 4 > block_at + block.size()) {
            block_at = pos;
            block = read_at(in, pos, 256 * 1024);
            if (block.size() < 4)
                break;
        }
        const auto f = parse_header(reinterpret_cast<const unsigned char*>(block.constData()) + (pos - block_at));
        if (!f || pos + f->length > size)
            break;
        seconds += double(f->samples) / f->sample_rate;
        pos += f->length;
    }
    return seconds > 0 ? std::optional<double>(seconds) : std::nullopt;
}

std::optional<double> mp3_seconds(const QString& path)
{
    QFile file(path);
    if (!open_for_reading(file))
        return std::nullopt;
    return _mp3_seconds(file);
}

} // namespace selvane
