/*
 * Turns the bytes of ID3v2 text and comment frames into strings, and strings back into frame
 * bytes. The frame readers at the end take the encoding from a body's first byte, for comments cut
 * the description off at the first terminator, and pass the remainder to decode_values, which
 * splits it at terminators and decodes each piece; join_values then makes one field of them. For
 * writing, encoding_for has to choose the encoding before encode and terminator use it. The
 * functions share no mutable state, and unpaired surrogates become U+FFFD instead of failing.
 */
#include "tags/id3v2_text.h"

#include "tags/id3v2.h"

namespace selvane {

namespace id3text {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

QByteArray chop_trailing_zero_bytes(const QByteArray& data)
{
    qsizetype n = data.size();
    while (n > 0 && data.at(n - 1) == '\0')
        --n;
    return data.left(n);
}

} // namespace

qsizetype find_terminator(const QByteArray& data, qsizetype from, char encoding)
{
    if (!is_wide(encoding))
        return data.indexOf('\0', from);
    // Wide text is searched one code unit at a time. In the little-endian bytes 41 00 00 01 ("A",
    // U+0100) the two zeros in the middle belong to different units and must not end the string.
    for (qsizetype i = from; i + 1 < data.size(); i += 2) {
        if (data.at(i) == '\0' && data.at(i + 1) == '\0')
            return i;
    }
    return -1;
}

QString decode_utf16(const char* data, qsizetype size, bool honour_bom)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    bool big_endian = !honour_bom;
    qsizetype i = 0;
    if (honour_bom && size >= 2) {
        if (p[0] == 0xFF && p[1] == 0xFE) {
            i = 2;
        } else if (p[0] == 0xFE && p[1] == 0xFF) {
            big_endian = true;
            i = 2;
        }
    }
    const auto unit_at = [&](qsizetype at) -> char16_t {
        return big_endian ? char16_t((p[at] << 8) | p[at + 1]) : char16_t((p[at + 1] << 8) | p[at]);
    };
    QString out;
    out.reserve((size - i) / 2 + 1);
    while (i + 1 < size) {
        const char16_t u = unit_at(i);
        i += 2;
        if (is_high_surrogate(u)) {
            // The second unit is consumed only when it completes the pair. After a lone high
            // surrogate it is left for the next round, so one damaged unit costs one U+FFFD and
            // not the character behind it.
            if (i + 1 < size && is_low_surrogate(unit_at(i))) {
                out.append(QChar(u));
                out.append(QChar(unit_at(i)));
                i += 2;
            } else {
                out.append(QChar(REPLACEMENT));
            }
        } else if (is_low_surrogate(u)) {
            out.append(QChar(REPLACEMENT));
        } else {
            out.append(QChar(u));
        }
    }
    if (i < size) // an odd byte left over
        out.append(QChar(REPLACEMENT));
    return out;
}

QString chop_trailing_nuls(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() == 0)
        --n;
    text.truncate(n);
    return text;
}

QString decode_text(char encoding, const QByteArray& data)
{
    switch (encoding) {
    case LATIN1:
        return QString::fromLatin1(chop_trailing_zero_bytes(data));
    case UTF16_BOM:
        return chop_trailing_nuls(decode_utf16(data.constData(), data.size(), true));
    case UTF16_BE:
        return chop_trailing_nuls(decode_utf16(data.constData(), data.size(), false));
    default:
        return QString::fromUtf8(chop_trailing_zero_bytes(data));
    }
}

QStringList decode_values(char encoding, const QByteArray& data)
{
    QStringList values;
    // Kept across the values: once one has carried a big-endian mark, later values without a mark
    // are read in that order too, until another mark changes it.
    bool big_endian = encoding == UTF16_BE;
    for (qsizetype pos = 0; pos < data.size();) {
        qsizetype end = find_terminator(data, pos, encoding);
        if (end < 0)
            end = data.size();
        const char* piece = data.constData() + pos;
        const qsizetype size = end - pos;
        QString value;
        if (encoding == UTF16_BOM) {
            const auto* p = reinterpret_cast<const unsigned char*>(piece);
            if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
                big_endian = p[0] == 0xFE;
            value = big_endian ? decode_utf16(piece, size, false)
                               : decode_utf16(piece, size, true);
            // The big-endian call above leaves the mark in the text, so it is taken off here; the
            // little-endian call has already skipped its own.
            if (big_endian && value.startsWith(QChar(0xFEFF)))
                value.remove(0, 1);
        } else if (encoding == UTF16_BE) {
            value = decode_utf16(piece, size, false);
        } else if (encoding == LATIN1) {
            value = QString::fromLatin1(piece, size);
        } else {
            value = QString::fromUtf8(piece, size);
        }
        if (!value.isEmpty())
            values << value;
        pos = end + terminator(encoding).size();
    }
    return values;
}

QString join_values(const QStringList& values)
{
    return values.join(QLatin1Char('/'));
}

char encoding_for(std::initializer_list<QString> texts)
{
    for (const QString& text : texts) {
        for (QChar c : text) {
            // A frame has a single encoding byte, so one character above U+00FF, such as U+20AC,
            // moves all its strings to UTF-16.
            if (c.unicode() > 0xFF)
                return UTF16_BOM;
        }
    }
    return LATIN1;
}

QByteArray encode(const QString& text, char encoding)
{
    // Every encoding but LATIN1 is written as little-endian UTF-16 with a mark. Latin-1 cannot
    // hold characters above U+00FF, so the encoding should come from encoding_for. No terminator
    // is added.
    if (encoding == LATIN1)
        return text.toLatin1();
    QByteArray out;
    out.reserve(2 + 2 * text.size());
    out.append('\xFF').append('\xFE');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return out;
}

QByteArray terminator(char encoding)
{
    return is_wide(encoding) ? QByteArray(2, '\0') : QByteArray(1, '\0');
}

} // namespace id3text

using namespace id3text;

QString _decode_text_frame(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    return join_values(decode_values(body.at(0), body.mid(1)));
}

QString _decode_comm_frame(const QByteArray& body)
{
    if (body.size() < 5)
        return {};
    const char encoding = body.at(0);
    // Language (3 bytes) skipped; then description, terminator, text.
    const QByteArray rest = body.mid(4);
    const qsizetype end = find_terminator(rest, 0, encoding);
    // Without a terminator there is no description to skip, and the whole rest is the text.
    const QByteArray text = end < 0 ? rest : rest.mid(end + (is_wide(encoding) ? 2 : 1));
    return join_values(decode_values(encoding, text));
}

CommentFrame _comment_frame(const QByteArray& body)
{
    CommentFrame comment;
    // Four bytes are enough here, so a comment without any text still reports its language.
    if (body.size() < 4)
        return comment;
    const char encoding = body.at(0);
    comment.language = body.mid(1, 3);
    const QByteArray rest = body.mid(4);
    const qsizetype end = find_terminator(rest, 0, encoding);
    if (end < 0) {
        comment.text = join_values(decode_values(encoding, rest));
        return comment;
    }
    comment.description = join_values(decode_values(encoding, rest.left(end)));
    comment.text = join_values(decode_values(encoding, rest.mid(end + terminator(encoding).size())));
    return comment;
}

} // namespace selvane
