#include "core/journal_record.h"

#include <QCryptographicHash>
#include <QDataStream>

#include <algorithm>
#include <cstring>

namespace selvane::journal {

namespace {

constexpr char MAGIC[] = "SLVJRNL2";
constexpr qsizetype MAGIC_SIZE = 8;
constexpr qsizetype HASH_SIZE = 32;
constexpr qsizetype MARK_SIZE = 8;
// Read a block at a time when marks are made of, or checked against, a file.
constexpr qint64 BLOCK = qint64(1) << 20;

std::uint64_t mark_at(const QByteArray& marks, qsizetype index)
{
    std::uint64_t value = 0;
    if ((index + 1) * MARK_SIZE <= marks.size()) {
        for (int i = MARK_SIZE - 1; i >= 0; --i)
            value = (value << 8) | std::uint8_t(marks[index * MARK_SIZE + i]);
    }
    return value;
}

void append_mark(QByteArray& out, std::uint64_t value)
{
    for (int i = 0; i < MARK_SIZE; ++i)
        out.append(char(value >> (8 * i)));
}

// Walks the pieces of [offset, offset + length) in order, handing each its
// index and bounds.
template <typename Fn>
void each_piece(qint64 offset, qint64 length, qint64 old_size, qint64 new_size, Fn&& fn)
{
    const qint64 end = offset + length;
    qsizetype index = 0;
    for (qint64 at = offset; at < end; ++index) {
        const qint64 to = piece_end(at, end, old_size, new_size);
        if (!fn(index, at, to))
            return;
        at = to;
    }
}

// Reads [from, to) of `in` through a window of whole blocks, so that pieces
// are served without a read each.
class Window {
public:
    explicit Window(QIODevice& in) : in_(in) {}
    // None when the bytes cannot all be read (the file ends before them).
    std::optional<QByteArrayView> bytes(qint64 from, qint64 to)
    {
        if (from < start_ || to > start_ + data_.size()) {
            if (!in_.seek(from))
                return std::nullopt;
            data_ = in_.read(std::max(BLOCK, to - from));
            start_ = from;
        }
        if (to > start_ + data_.size())
            return std::nullopt;
        return QByteArrayView(data_.constData() + (from - start_), to - from);
    }

private:
    QIODevice& in_;
    QByteArray data_;
    qint64 start_ = 0;
};

} // namespace

std::uint64_t mark(const char* data, qint64 size)
{
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * prime;
    }
    for (; i < size; ++i)
        h = (h ^ std::uint8_t(data[i])) * prime;
    // The length, so that a piece is never taken for a shorter one.
    return (h ^ std::uint64_t(size)) * prime;
}

qint64 piece_end(qint64 at, qint64 end, qint64 old_size, qint64 new_size)
{
    qint64 to = std::min(end, (at / PIECE + 1) * PIECE);
    for (const qint64 size : {old_size, new_size}) {
        if (size > at)
            to = std::min(to, size);
    }
    return to;
}

std::optional<QByteArray> marks_of(QIODevice& in, qint64 offset, qint64 length, qint64 old_size, qint64 new_size,
                                   qint64 size)
{
    QByteArray out;
    Window window(in);
    bool read = true;
    each_piece(offset, length, old_size, new_size, [&](qsizetype, qint64 from, qint64 to) {
        if (to > size) {
            append_mark(out, 0);
            return true;
        }
        const auto bytes = window.bytes(from, to);
        if (!bytes) {
            read = false;
            return false;
        }
        append_mark(out, mark(bytes->data(), bytes->size()));
        return true;
    });
    if (!read)
        return std::nullopt;
    return out;
}

QByteArray marks(const QByteArray& bytes, qint64 offset, qint64 old_size, qint64 new_size, qint64 size)
{
    QByteArray out;
    each_piece(offset, bytes.size(), old_size, new_size, [&](qsizetype, qint64 from, qint64 to) {
        append_mark(out, to > size ? 0 : mark(bytes.constData() + (from - offset), to - from));
        return true;
    });
    return out;
}

QByteArray encode(const Record& r)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(MAGIC, MAGIC_SIZE);
    const QByteArray copy = r.copy.toUtf8();
    s << quint8(r.kind) << quint64(r.identity.device) << quint64(r.identity.inode) << qint64(r.old_size)
      << qint64(r.new_size) << quint32(copy.size());
    s.writeRawData(copy.constData(), int(copy.size()));
    s << quint32(r.ranges.size());
    for (const Range& range : r.ranges) {
        s << qint64(range.offset) << qint64(range.length);
        for (const QByteArray* part : {&range.old_bytes, &range.old_marks, &range.new_marks}) {
            s << quint32(part->size());
            s.writeRawData(part->constData(), int(part->size()));
        }
    }
    return out + QCryptographicHash::hash(out, QCryptographicHash::Sha256);
}

std::optional<Record> decode(const QByteArray& data)
{
    if (data.size() < MAGIC_SIZE + HASH_SIZE || !data.startsWith(QByteArray(MAGIC, MAGIC_SIZE)))
        return std::nullopt;
    const QByteArray body = data.left(data.size() - HASH_SIZE);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != data.right(HASH_SIZE))
        return std::nullopt;
    QDataStream s(body);
    s.setByteOrder(QDataStream::LittleEndian);
    s.skipRawData(int(MAGIC_SIZE));
    const auto raw = [&](QByteArray& into) {
        quint32 size = 0;
        s >> size;
        if (s.status() != QDataStream::Ok || size > quint32(body.size()))
            return false;
        into = QByteArray(qsizetype(size), Qt::Uninitialized);
        return s.readRawData(into.data(), int(size)) == int(size);
    };
    Record r;
    quint8 kind = 0;
    quint64 device = 0, inode = 0;
    qint64 old_size = 0, new_size = 0;
    s >> kind >> device >> inode >> old_size >> new_size;
    QByteArray copy;
    if (!raw(copy) || (kind != quint8(Kind::Undo) && kind != quint8(Kind::Redo)) || old_size < 0 || new_size < 0)
        return std::nullopt;
    r.kind = Kind(kind);
    r.identity = {device, inode};
    r.old_size = old_size;
    r.new_size = new_size;
    r.copy = QString::fromUtf8(copy);
    quint32 count = 0;
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        Range range;
        s >> range.offset >> range.length;
        if (range.offset < 0 || range.length < 0 || !raw(range.old_bytes) || !raw(range.old_marks) ||
            !raw(range.new_marks))
            return std::nullopt;
        r.ranges.push_back(std::move(range));
    }
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return std::nullopt;
    return r;
}

State judge(QFile& file, const Record& r)
{
    const qint64 size = file.size();
    if (size < std::min(r.old_size, r.new_size) || size > std::max(r.old_size, r.new_size))
        return State::Foreign;
    bool all_old = size == r.old_size;
    bool all_new = size == r.new_size;
    bool foreign = false;
    Window window(file);
    for (const Range& range : r.ranges) {
        each_piece(range.offset, range.length, r.old_size, r.new_size, [&](qsizetype index, qint64 from, qint64 to) {
            const bool present = to <= size;
            const bool absent = from >= size;
            std::optional<QByteArrayView> bytes;
            if (present) {
                bytes = window.bytes(from, to);
                if (!bytes) {
                    foreign = true;
                    return false;
                }
            }
            bool is_old = false;
            if (to > r.old_size) {
                is_old = absent;
            } else if (present) {
                is_old = r.kind == Kind::Undo
                             ? (from - range.offset + (to - from) <= range.old_bytes.size() &&
                                QByteArrayView(range.old_bytes.constData() + (from - range.offset), to - from) == *bytes)
                             : mark(bytes->data(), bytes->size()) == mark_at(range.old_marks, index);
            }
            const bool is_new = to > r.new_size
                                    ? absent
                                    : present && mark(bytes->data(), bytes->size()) == mark_at(range.new_marks, index);
            all_old = all_old && is_old;
            all_new = all_new && is_new;
            if (!is_old && !is_new) {
                foreign = true;
                return false;
            }
            return true;
        });
        if (foreign)
            return State::Foreign;
    }
    if (all_new)
        return State::Finished;
    if (all_old)
        return State::Untouched;
    return State::Torn;
}

} // namespace selvane::journal
