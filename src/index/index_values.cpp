#include "index/index_values.h"

#include "tags/musical_key.h"
#include "tags/tag_record.h"

#include <QHash>
#include <QtEndian>

#include <cstring>

namespace selvane::index_values {

namespace {

// Reads QDataStream's little-endian layout (Qt 6.0) of counts and strings
// from a blob, failing on anything it does not cover (the 64-bit counts of
// huge containers), so that the caller falls back to QDataStream.
class BlobReader {
public:
    explicit BlobReader(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}
    bool done() const { return at_ == end_; }
    std::optional<quint32> count()
    {
        quint32 n = 0;
        if (end_ - at_ < 4)
            return std::nullopt;
        std::memcpy(&n, at_, 4);
        at_ += 4;
        // 0xfffffffe announces a 64-bit count; 0xffffffff is a null string.
        if (n == 0xfffffffeu)
            return std::nullopt;
        return qFromLittleEndian(n);
    }
    // A text; one equal to one of `known` comes back as a copy of it, which
    // shares its characters instead of taking memory of its own.
    std::optional<QString> text(const QStringList* known = nullptr, TextShare* share = nullptr)
    {
        const auto bytes = count();
        if (!bytes)
            return std::nullopt;
        if (*bytes == 0xffffffffu)
            return QString();
        if (*bytes % 2 != 0 || quint32(end_ - at_) < *bytes)
            return std::nullopt;
        if (known && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            for (const QString& k : *known) {
                if (quint32(k.size()) * 2 == *bytes && std::memcmp(k.constData(), at_, *bytes) == 0) {
                    at_ += *bytes;
                    return k;
                }
            }
        }
        const bool shared = share && Q_BYTE_ORDER == Q_LITTLE_ENDIAN && *bytes <= 96;
        if (shared) {
            if (auto seen = share->find(at_, *bytes)) {
                at_ += *bytes;
                return seen;
            }
        }
        QString out(qsizetype(*bytes / 2), Qt::Uninitialized);
        std::memcpy(out.data(), at_, *bytes);
        at_ += *bytes;
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            for (QChar& c : out)
                c = QChar(qFromLittleEndian(c.unicode()));
        }
        if (shared)
            share->keep(out);
        return out;
    }

private:
    const char* at_;
    const char* end_;
};

// A count and that many items, each read by `item` into the container; what
// the reader does not cover goes to QDataStream, bytes left over are no blob.
template <typename Value, typename Item> std::optional<Value> counted(const QByteArray& bytes, Item item)
{
    BlobReader in(bytes);
    const auto n = in.count();
    if (!n)
        return from_blob<Value>(bytes);
    Value value;
    for (quint32 i = 0; i < *n; ++i) {
        if (!item(in, value))
            return from_blob<Value>(bytes);
    }
    if (!in.done())
        return std::nullopt;
    return value;
}

} // namespace

std::size_t TextShare::slot(const char* at, quint32 bytes)
{
    return qHashBits(at, bytes) % std::tuple_size_v<decltype(slots_)>;
}

std::optional<QString> TextShare::find(const char* at, quint32 bytes)
{
    const QString& kept = slots_[slot(at, bytes)];
    if (quint32(kept.size()) * 2 != bytes || std::memcmp(kept.constData(), at, bytes) != 0)
        return std::nullopt;
    return kept;
}

void TextShare::keep(const QString& text)
{
    const auto bytes = quint32(text.size() * 2);
    slots_[slot(reinterpret_cast<const char*>(text.constData()), bytes)] = text;
}

std::optional<TagRecord> record_from(const QByteArray& bytes, TextShare* share)
{
    // A collection's records share a handful of keys: held once, not once
    // per record (a large folder's load spends much of its time allocating).
    const QStringList& keys = TAG_KEYS();
    return counted<TagRecord>(bytes, [&keys, share](BlobReader& in, TagRecord& record) {
        auto key = in.text(&keys);
        auto value = key ? in.text(nullptr, share) : std::nullopt;
        if (!value)
            return false;
        // Written in key order: each goes at the end.
        record.insert(record.cend(), std::move(*key), std::move(*value));
        return true;
    });
}

std::optional<QStringList> strings_from(const QByteArray& bytes)
{
    return counted<QStringList>(bytes, [](BlobReader& in, QStringList& list) {
        auto text = in.text();
        if (!text)
            return false;
        list << std::move(*text);
        return true;
    });
}

// The stamp and which optional parts an entry holds, in 33 bytes.
QByteArray stamp_blob(const FileStamp& stamp, bool duration, bool audio)
{
    QByteArray bytes(33, Qt::Uninitialized);
    const std::int64_t values[4] = {stamp.size, stamp.mtime_ns, stamp.ctime_ns, std::int64_t(stamp.inode)};
    std::memcpy(bytes.data(), values, sizeof values);
    bytes[32] = char((duration ? 1 : 0) | (audio ? 2 : 0));
    return bytes;
}

std::optional<EntryState> state_from(const QByteArray& bytes)
{
    if (bytes.size() != 33)
        return std::nullopt;
    std::int64_t values[4];
    std::memcpy(values, bytes.constData(), sizeof values);
    return EntryState{{values[0], values[1], values[2], std::uint64_t(values[3])},
                      (bytes[32] & 1) != 0,
                      (bytes[32] & 2) != 0};
}

QVariant cells_blob(const std::optional<QStringList>& cells)
{
    return cells ? QVariant(blob_of(*cells)) : QVariant(QMetaType::fromType<QByteArray>());
}

std::optional<QStringList> cells_from(const QVariant& value, bool* broken)
{
    if (value.isNull())
        return std::nullopt;
    auto cells = strings_from(value.toByteArray());
    if (!cells)
        *broken = true;
    return cells;
}

QVariant text_or_null(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// The tempo as a number for `find`: the decimal value with blanks around
// it, a comma taken as the point; none for anything else.
QVariant bpm_number(const QString& text)
{
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant(QMetaType::fromType<double>());
}

QVariant camelot_of(const QString& key)
{
    const auto parsed = MusicalKey::parse(key);
    return parsed ? QVariant(parsed->to_camelot()) : QVariant(QMetaType::fromType<QString>());
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The range of keys below `folder`: from "folder/" up to, not including,
// "folder0" ('0' follows '/'), which SQLite compares code point by code
// point like the keys themselves.
std::pair<QString, QString> range_below(const QString& folder)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString end = base;
    end.back() = QLatin1Char('0');
    return {base, end};
}

// The folder all keys lie below, with its final '/'; empty for keys on
// several drives, which share none.
QString common_folder(const QStringList& keys)
{
    QString common = keys.front().left(keys.front().lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& key : keys) {
        while (!key.startsWith(common))
            common = common.left(common.lastIndexOf(QLatin1Char('/'), common.size() - 2) + 1);
    }
    return common;
}

} // namespace selvane::index_values
