/*
 * Takes embedded pictures apart and builds the front-cover body. One layout function finds the
 * offsets of a picture body's parts; the cover decoder uses only the image offset, while the
 * listing of all pictures reads every part. Encoding goes the other way and takes its MIME type
 * from the image's signature. Offsets count from the start of the body, after any unpacking the
 * frame walker does.
 */
#include "tags/id3v2.h"

#include "tags/id3v2_text.h"
#include "tags/id3v2_walk.h"

namespace selvane {

using namespace id3text;

namespace {

// Where an APIC body's parts lie: encoding byte, MIME type up to its
// terminator, picture type, description up to its terminator, image.
struct ApicLayout {
    char encoding = LATIN1;
    qsizetype mime_end = 0;
    qsizetype description = 0;
    qsizetype description_end = 0;
    qsizetype image = 0;
};

// For the body _encode_apic_frame makes of a JPEG, the MIME type fills bytes 1 to 10, mime_end is
// 11, the picture type sits at 12, the empty description starts and ends at 13, and the image
// begins at 14.
std::optional<ApicLayout> apic_layout(const QByteArray& body)
{
    // Four bytes are the least possible: encoding, an empty MIME type's zero, picture type and an
    // empty description's zero.
    if (body.size() < 4)
        return std::nullopt;
    ApicLayout at;
    at.encoding = body.at(0);
    // The search starts at 1 because a Latin-1 encoding byte is itself zero.
    at.mime_end = body.indexOf('\0', 1);
    if (at.mime_end < 0)
        return std::nullopt;
    // Picture type after the MIME terminator, then the description.
    at.description = at.mime_end + 2;
    // This also guarantees that the type byte at mime_end + 1 exists, which _id3v2_pictures reads
    // unchecked.
    if (at.description > body.size())
        return std::nullopt;
    at.description_end = find_terminator(body, at.description, at.encoding);
    if (at.description_end < 0)
        return std::nullopt;
    // The terminator's width depends on the encoding: one byte for Latin-1, two for UTF-16.
    at.image = at.description_end + terminator(at.encoding).size();
    return at;
}

} // namespace

Cover _decode_apic_frame(const QByteArray& body)
{
    const auto at = apic_layout(body);
    // A well-formed body with no image bytes gives a cover holding empty data, not none.
    return at ? Cover(body.mid(at->image)) : std::nullopt;
}

QByteArray _encode_apic_frame(const QByteArray& image)
{
    const QString sniffed = _image_mime(image);
    const QString mime = sniffed == QLatin1String("application/octet-stream") ? QStringLiteral("image/jpeg") : sniffed;
    QByteArray body;
    body.reserve(image.size() + 16);
    // The description is empty, so Latin-1 always fits.
    body.append(LATIN1);
    body.append(mime.toLatin1());
    body.append('\0');
    body.append('\x03'); // front cover
    body.append(terminator(LATIN1));
    body.append(image);
    return body;
}

std::vector<Id3Picture> _id3v2_pictures(const QByteArray& raw)
{
    std::vector<Id3Picture> pictures;
    const auto area = id3walk::locate_frames(raw);
    if (!area || area->begin >= area->end)
        return pictures;
    id3walk::walk_frames(*area, [&](const id3walk::Frame& frame) {
        if (frame.id != id3walk::fourcc("APIC") || id3walk::is_packed(*area, frame))
            return true;
        const QByteArray body = id3walk::frame_content(*area, frame);
        const auto at = apic_layout(body);
        // A malformed picture is passed over so that later ones are still listed.
        if (!at)
            return true;
        Id3Picture picture;
        picture.type = int(id3walk::u8(body, at->mime_end + 1));
        picture.mime = QString::fromLatin1(body.mid(1, at->mime_end - 1));
        picture.description =
            decode_text(at->encoding, body.mid(at->description, at->description_end - at->description));
        picture.image = body.mid(at->image);
        pictures.push_back(std::move(picture));
        return true;
    });
    return pictures;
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
    // WebP needs its own test because a size field at bytes 4 to 7 splits its signature.
    if (image.size() >= 12 && image.startsWith("RIFF") && image.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("application/octet-stream");
}

} // namespace selvane
