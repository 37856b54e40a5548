#include "tags/file_layout.h"

#include "core/atomic_file.h"
#include "i18n/catalogue.h"
#include "tags/id3v2.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace selvane {

namespace {

constexpr qint64 COPY_BLOCK = qint64(1) << 20;

// Up to n bytes from `offset`, never more than the device holds.
QByteArray read_at(QIODevice& in, qint64 offset, qint64 n)
{
    n = std::min(n, in.size() - offset);
    if (n <= 0)
        return {};
    if (!in.seek(offset))
        throw LayoutError(in.errorString().toStdString());
    QByteArray data = in.read(n);
    if (data.size() != n)
        throw LayoutError(in.errorString().isEmpty() ? std::string("short read") : in.errorString().toStdString());
    return data;
}

void write_all(QIODevice& out, const QByteArray& data)
{
    if (!write_fully(out, data.constData(), data.size()))
        throw LayoutError(out.errorString().toStdString());
}

void copy_range(QIODevice& in, qint64 begin, qint64 end, QIODevice& out)
{
    for (qint64 pos = begin; pos < end; pos += COPY_BLOCK)
        write_all(out, read_at(in, pos, std::min(COPY_BLOCK, end - pos)));
}

QByteArray le32(quint32 n)
{
    QByteArray out(4, '\0');
    qToLittleEndian(n, out.data());
    return out;
}

bool is_tag_chunk(const QByteArray& id)
{
    return id == "id3 " || id == "ID3 ";
}

// A "LIST" chunk is an INFO list by the four bytes its data begins with;
// other lists ("adtl" cue labels) are not.
bool is_info_list(QIODevice& in, const QByteArray& id, qint64 pos, quint32 chunk_size)
{
    return id == "LIST" && chunk_size >= 4 && read_at(in, pos + 8, 4) == "INFO";
}

// A whole chunk: header, data and the pad byte of an odd size.
QByteArray riff_chunk(const QByteArray& id, const QByteArray& data)
{
    QByteArray chunk = id + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        chunk.append('\0');
    return chunk;
}

QByteArray be32(quint32 n)
{
    QByteArray out(4, '\0');
    qToBigEndian(n, out.data());
    return out;
}

// Calls on_chunk(id, header_offset, data_size) for each chunk header that
// fits whole in the stream, until it returns false. A chunk's data and pad
// byte may run past the end; the walk then ends. RIFF sizes are little
// endian, those of AIFF big endian.
template <class OnChunk> void walk_chunks(QIODevice& in, OnChunk&& on_chunk, bool big_endian = false)
{
    const qint64 size = in.size();
    for (qint64 pos = 12; size - pos >= 8;) {
        const QByteArray header = read_at(in, pos, 8);
        const quint32 chunk_size = big_endian ? qFromBigEndian<quint32>(header.constData() + 4)
                                              : qFromLittleEndian<quint32>(header.constData() + 4);
        if (!on_chunk(header.left(4), pos, chunk_size))
            return;
        pos += 8 + qint64(chunk_size) + (chunk_size & 1);
    }
}

} // namespace

QByteArray _mp3_tag_bytes(QIODevice& in)
{
    const QByteArray header = read_at(in, 0, 10);
    const qint64 extent = _id3v2_read_extent(header);
    if (extent == 0)
        return {};
    return header + read_at(in, header.size(), extent - header.size());
}

QByteArray _mp3_id3v1_bytes(QIODevice& in)
{
    const qint64 size = in.size();
    if (size < 128 || _id3v2_tag_end(read_at(in, 0, 10)) > size - 128)
        return {};
    QByteArray tail = read_at(in, size - 128, 128);
    return tail.startsWith("TAG") ? tail : QByteArray();
}

bool _wav_header_ok(QIODevice& in)
{
    const QByteArray header = read_at(in, 0, 12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "WAVE";
}

std::optional<QByteArray> _wav_tag_chunk(QIODevice& in)
{
    if (!_wav_header_ok(in))
        return std::nullopt;
    std::optional<QByteArray> tag;
    walk_chunks(in, [&](const QByteArray& id, qint64 pos, quint32 chunk_size) {
        if (!is_tag_chunk(id))
            return true;
        tag = read_at(in, pos + 8, chunk_size);
        return false;
    });
    return tag;
}

void _write_mp3_layout(QIODevice& in, const QByteArray& tag, QIODevice& out, const QByteArray& id3v1)
{
    const qint64 size = in.size();
    const qint64 end = id3v1.isEmpty() ? size : size - 128;
    const qint64 audio = std::min<qint64>(_id3v2_tag_end(read_at(in, 0, 10)), end);
    write_all(out, tag);
    copy_range(in, audio, end, out);
    write_all(out, id3v1);
}

std::optional<QByteArray> _wav_info_list(QIODevice& in)
{
    if (!_wav_header_ok(in))
        return std::nullopt;
    std::optional<QByteArray> list;
    walk_chunks(in, [&](const QByteArray& id, qint64 pos, quint32 chunk_size) {
        if (!is_info_list(in, id, pos, chunk_size))
            return true;
        list = read_at(in, pos + 8, chunk_size);
        return false;
    });
    return list;
}

bool _write_wav_layout(QIODevice& in, const QByteArray& tag, QIODevice& out, const std::optional<QByteArray>& info)
{
    if (!_wav_header_ok(in))
        return false;
    // Kept chunks as byte ranges of the source, or new bytes (the INFO list
    // in step); neighbours merge, so the list grows only with the number of
    // tag chunks dropped between them.
    struct Range {
        qint64 begin;
        qint64 end;
        QByteArray bytes;
        qint64 size() const { return bytes.isEmpty() ? end - begin : bytes.size(); }
    };
    std::vector<Range> keep;
    bool info_placed = !info;
    // A last chunk cut short by the end of the file keeps the bytes that are
    // there, under a size field that says so; with its declared size the new
    // tag chunk behind it could never be found.
    struct Truncated {
        QByteArray id;
        qint64 data_begin;
        quint32 data_size;
    };
    std::optional<Truncated> truncated;
    const qint64 size = in.size();
    walk_chunks(in, [&](const QByteArray& id, qint64 pos, quint32 chunk_size) {
        if (is_tag_chunk(id))
            return true;
        const qint64 end = pos + 8 + qint64(chunk_size) + (chunk_size & 1);
        if (!info_placed && is_info_list(in, id, pos, chunk_size)) {
            keep.push_back({pos, pos, riff_chunk(id, *info)});
            info_placed = true;
            return end <= size;
        }
        if (end > size) {
            truncated = Truncated{id, pos + 8, quint32(std::min<qint64>(chunk_size, size - pos - 8))};
            return false;
        }
        if (!keep.empty() && keep.back().bytes.isEmpty() && keep.back().end == pos)
            keep.back().end = end;
        else
            keep.push_back({pos, end, {}});
        return true;
    });

    QByteArray chunk_data = tag;
    if (chunk_data.size() % 2)
        chunk_data.append('\0');
    qint64 riff_size = 4 + 8 + chunk_data.size();
    for (const Range& r : keep)
        riff_size += r.size();
    if (truncated)
        riff_size += 8 + truncated->data_size + (truncated->data_size & 1);
    if (riff_size > 0xFFFFFFFFLL)
        throw TagTooLarge(_(QStringLiteral("tag_too_large_wav"), {{QStringLiteral("n"), riff_size + 8}}).toStdString());

    write_all(out, "RIFF" + le32(quint32(riff_size)) + "WAVE");
    for (const Range& r : keep) {
        if (r.bytes.isEmpty())
            copy_range(in, r.begin, r.end, out);
        else
            write_all(out, r.bytes);
    }
    if (truncated) {
        write_all(out, truncated->id + le32(truncated->data_size));
        copy_range(in, truncated->data_begin, truncated->data_begin + truncated->data_size, out);
        if (truncated->data_size & 1)
            write_all(out, QByteArray(1, '\0'));
    }
    write_all(out, "id3 " + le32(quint32(chunk_data.size())) + chunk_data);
    return true;
}

bool _aiff_header_ok(QIODevice& in)
{
    const QByteArray header = read_at(in, 0, 12);
    return header.size() == 12 && header.startsWith("FORM") && (header.mid(8, 4) == "AIFF" || header.mid(8, 4) == "AIFC");
}

std::optional<QByteArray> _aiff_tag_chunk(QIODevice& in)
{
    if (!_aiff_header_ok(in))
        return std::nullopt;
    std::optional<QByteArray> tag;
    walk_chunks(
        in,
        [&](const QByteArray& id, qint64 pos, quint32 chunk_size) {
            if (!is_tag_chunk(id))
                return true;
            tag = read_at(in, pos + 8, chunk_size);
            return false;
        },
        true);
    return tag;
}

void _append_tag_chunk(QIODevice& io, const QByteArray& tag)
{
    const bool riff = _wav_header_ok(io);
    if (!riff && !_aiff_header_ok(io))
        throw LayoutError(_(QStringLiteral("tag_not_wav_or_aiff")).toStdString());
    // The last chunk's pad byte may be missing; the new chunk must start at
    // an even offset all the same.
    QByteArray chunk = io.size() % 2 ? QByteArray(1, '\0') : QByteArray();
    const quint32 data_size = quint32(tag.size());
    chunk += (riff ? QByteArray("id3 ") + le32(data_size) : QByteArray("ID3 ") + be32(data_size)) + tag;
    if (tag.size() % 2)
        chunk.append('\0');
    const qint64 form_size = io.size() + chunk.size() - 8;
    if (form_size > 0xFFFFFFFFLL)
        throw TagTooLarge(_(QStringLiteral("tag_too_large_file"), {{QStringLiteral("n"), form_size + 8}}).toStdString());
    if (!io.seek(io.size()))
        throw LayoutError(io.errorString().toStdString());
    write_all(io, chunk);
    if (!io.seek(4))
        throw LayoutError(io.errorString().toStdString());
    write_all(io, riff ? le32(quint32(form_size)) : be32(quint32(form_size)));
}

void _insert_at_start(QIODevice& io, const QByteArray& data)
{
    const qint64 n = data.size();
    // From the end backwards, so no block overwrites bytes not yet moved.
    for (qint64 end = io.size(); end > 0;) {
        const qint64 begin = std::max<qint64>(0, end - COPY_BLOCK);
        const QByteArray block = read_at(io, begin, end - begin);
        if (!io.seek(begin + n))
            throw LayoutError(io.errorString().toStdString());
        write_all(io, block);
        end = begin;
    }
    if (!io.seek(0))
        throw LayoutError(io.errorString().toStdString());
    write_all(io, data);
}

std::optional<std::vector<ByteRange>> _mp3_tag_in_place(QIODevice& in, const QByteArray& tag)
{
    const qint64 room = _id3v2_tag_end(read_at(in, 0, 10));
    if (room <= 10 || room > in.size() || tag.size() > room)
        return std::nullopt;
    return std::vector<ByteRange>{{0, _pad_id3v2(tag, room)}};
}

std::optional<std::vector<ByteRange>> _wav_tag_in_place(QIODevice& in, const QByteArray& tag,
                                                        const std::optional<QByteArray>& info)
{
    if (!_wav_header_ok(in))
        return std::nullopt;
    const qint64 size = in.size();
    struct Chunk {
        qint64 pos;
        quint32 size;
    };
    std::vector<Chunk> tags;
    std::optional<Chunk> info_chunk;
    qint64 end = 12;
    bool whole = true;
    walk_chunks(in, [&](const QByteArray& id, qint64 pos, quint32 chunk_size) {
        end = pos + 8 + qint64(chunk_size) + (chunk_size & 1);
        whole = end <= size;
        if (whole && is_tag_chunk(id))
            tags.push_back({pos, chunk_size});
        if (whole && !info_chunk && is_info_list(in, id, pos, chunk_size))
            info_chunk = Chunk{pos, chunk_size};
        return whole;
    });
    // Trailing bytes, a chunk cut short or several tag chunks: only a
    // rewrite sets such a file straight.
    if (!whole || end != size || tags.size() > 1)
        return std::nullopt;
    std::vector<ByteRange> ranges;
    // The INFO list goes in place only where it keeps its room.
    if (info) {
        const auto room = [](qint64 n) { return n + (n & 1); };
        if (!info_chunk || room(info->size()) != room(info_chunk->size))
            return std::nullopt;
        ranges.push_back({info_chunk->pos, riff_chunk("LIST", *info)});
    }
    if (tags.size() == 1 && tag.size() <= qint64(tags[0].size)) {
        ranges.push_back({tags[0].pos + 8, _pad_id3v2(tag, tags[0].size)});
        return ranges;
    }
    const bool last = tags.size() == 1 && tags[0].pos + 8 + qint64(tags[0].size) + (tags[0].size & 1) == size;
    if (tags.size() == 1 && !last)
        return std::nullopt;
    qint64 room = tag.size() + _tag_padding(tag.size());
    room += room & 1;
    const qint64 chunk_pos = last ? tags[0].pos : size;
    const qint64 riff_size = chunk_pos + 8 + room - 8;
    if (riff_size > 0xFFFFFFFFLL)
        return std::nullopt;
    ranges.push_back({4, le32(quint32(riff_size))});
    ranges.push_back({chunk_pos, "id3 " + le32(quint32(room)) + _pad_id3v2(tag, room)});
    return ranges;
}

} // namespace selvane
