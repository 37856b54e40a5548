#pragma once

// Text handling shared by the ID3v2 frame readers and the builder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace selvane::id3text {

// The four text encodings of the encoding byte.
inline constexpr char LATIN1 = 0;
inline constexpr char UTF16_BOM = 1;
inline constexpr char UTF16_BE = 2;
inline constexpr char UTF8 = 3;

inline bool is_wide(char encoding)
{
    return encoding == UTF16_BOM || encoding == UTF16_BE;
}

// Offset of the first string terminator at or after `from`: one 0x00 byte, or
// for the UTF-16 encodings two at once at an even distance from `from`. -1
// when there is none.
qsizetype find_terminator(const QByteArray& data, qsizetype from, char encoding);

// Text-frame decoding of `data` (the bytes after the encoding byte):
// trailing terminators removed, undecodable bytes as U+FFFD.
QString decode_text(char encoding, const QByteArray& data);

// UTF-16 without any terminator handling: with `honour_bom` a leading mark
// chooses the byte order (little-endian without one); otherwise big-endian.
QString decode_utf16(const char* data, qsizetype size, bool honour_bom);

QString chop_trailing_nuls(QString text);

// The values of a text in a frame (bytes after the encoding byte, or after a
// description): ID3v2.4 separates several values with terminators, and each
// UTF-16 value may carry its own byte-order mark. Empty values are left out.
QStringList decode_values(char encoding, const QByteArray& data);

// How several values of one frame stand in one field: joined by "/", as
// ID3v2.3 writes them, so no U+0000 reaches a field.
QString join_values(const QStringList& values);

// What the builder writes: Latin-1 when every character of every string of a
// frame fits, else UTF-16 with the little-endian mark, which every ID3v2.3
// reader understands (ID3v2.3 has no UTF-8).
char encoding_for(std::initializer_list<QString> texts);
QByteArray encode(const QString& text, char encoding);
QByteArray terminator(char encoding);

} // namespace selvane::id3text
