#include "tags/id3v2.h"

#include "tags/id3v2_text.h"

namespace selvane {

using namespace id3text;

Cover _decode_apic_frame(const QByteArray& body)
{
    if (body.size() < 4)
        return std::nullopt;
    const char encoding = body.at(0);
    const qsizetype mime_end = body.indexOf('\0', 1);
    if (mime_end < 0)
        return std::nullopt;
    // Picture type after the MIME terminator, then the description.
    const qsizetype description = mime_end + 2;
    if (description > body.size())
        return std::nullopt;
    const qsizetype end = find_terminator(body, description, encoding);
    if (end < 0)
        return std::nullopt;
    return body.mid(end + (is_wide(encoding) ? 2 : 1));
}

QByteArray _encode_apic_frame(const QByteArray& image)
{
    static const QByteArray png_signature("\x89PNG", 4);
    QByteArray body;
    body.reserve(image.size() + 16);
    // The description is empty, so Latin-1 always fits.
    body.append(LATIN1);
    body.append(image.startsWith(png_signature) ? "image/png" : "image/jpeg");
    body.append('\0');
    body.append('\x03'); // front cover
    body.append(terminator(LATIN1));
    body.append(image);
    return body;
}

QString _image_mime(const QByteArray& image)
{
    static const std::pair<QByteArray, const char*> signatures[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {QByteArray("\xFF\xD8\xFF", 3), "image/jpeg"},
        {QByteArray("GIF8", 4), "image/gif"},
        {QByteArray("BM", 2), "image/bmp"},
    };
    for (const auto& [signature, mime] : signatures) {
        if (image.startsWith(signature))
            return QString::fromLatin1(mime);
    }
    if (image.size() >= 12 && image.startsWith("RIFF") && image.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("application/octet-stream");
}

} // namespace selvane
