#pragma once
// How the library index writes a file's values into its rows and reads them
// back: records and cells as binary blobs, the stamp in 33 bytes, the
// columns `find` asks, and the ranges of paths below a folder. Used by
// library_index only.
#include "index/library_index.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

namespace selvane::index_values {

// Records and cells as length-prefixed UTF-16 in the machine's own order:
// a folder of tens of thousands of entries is read back many times faster
// than from JSON. A blob that does not read back whole is no entry.
template <typename Value> QByteArray blob_of(const Value& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::LittleEndian);
    out << value;
    return bytes;
}

// Short texts met before while reading a run of blobs, by their
// characters: a collection's values repeat (genres, keys, years, labels,
// a store's comment), and a repeat then shares the first one's characters
// instead of taking memory of its own. A slot per hash, the newest wins.
class TextShare {
public:
    // The text of `bytes` UTF-16 bytes (in the machine's order) at `at`,
    // or none when it is not kept here.
    std::optional<QString> find(const char* at, quint32 bytes);
    void keep(const QString& text);

private:
    static std::size_t slot(const char* at, quint32 bytes);
    std::array<QString, 512> slots_;
};

// The two kinds the index stores, read straight from the bytes: the same
// format as QDataStream's, without a stream's call per value.
std::optional<TagRecord> record_from(const QByteArray& bytes, TextShare* share = nullptr);
std::optional<QStringList> strings_from(const QByteArray& bytes);

template <typename Value> std::optional<Value> from_blob(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    in.setByteOrder(QDataStream::LittleEndian);
    Value value;
    in >> value;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

// The stamp and which optional parts an entry holds, in 33 bytes, and back.
QByteArray stamp_blob(const FileStamp& stamp, bool duration, bool audio);
std::optional<EntryState> state_from(const QByteArray& bytes);
// File Info cells as a blob, NULL for none; back, setting *broken for a
// blob that does not read whole.
QVariant cells_blob(const std::optional<QStringList>& cells);
std::optional<QStringList> cells_from(const QVariant& value, bool* broken);
QVariant text_or_null(const std::optional<QString>& text);
// The tempo as a number for `find`: the decimal value with blanks around
// it, a comma taken as the point; NULL for anything else.
QVariant bpm_number(const QString& text);
// The key's Camelot code, NULL when the text names no key.
QVariant camelot_of(const QString& key);
bool blank(const QString& text);
// The range of keys below `folder`: from "folder/" up to, not including,
// "folder0" ('0' follows '/'), which SQLite compares code point by code
// point like the keys themselves.
std::pair<QString, QString> range_below(const QString& folder);
// The folder all keys lie below, with its final '/'; empty for keys on
// several drives, which share none.
QString common_folder(const QStringList& keys);

} // namespace selvane::index_values
