// The ID3v1 tag at the end of an MP3 file: the only tag of many older files,
// read where the ID3v2 tag holds nothing for a field.

#include "tags/id3v2.h"

namespace selvane {

namespace {

// A fixed-width Latin-1 field: up to its first 0x00, without trailing blanks.
QString v1_field(const QByteArray& tag, int offset, int width)
{
    QByteArray bytes = tag.mid(offset, width);
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(bytes).trimmed();
}

} // namespace

TagRecord _read_id3v1(const QByteArray& last128)
{
    TagRecord record;
    if (last128.size() != 128 || !last128.startsWith("TAG"))
        return record;
    const auto put = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            record.insert(QLatin1String(key), value);
    };
    put("title", v1_field(last128, 3, 30));
    put("artist", v1_field(last128, 33, 30));
    put("album", v1_field(last128, 63, 30));
    put("date", v1_field(last128, 93, 4));
    // Version 1.1 gives the comment's last two bytes to a zero and the track.
    const bool v11 = last128.at(125) == '\0' && last128.at(126) != '\0';
    put("comment", v1_field(last128, 97, v11 ? 28 : 30));
    if (v11)
        put("tracknumber", QString::number(static_cast<unsigned char>(last128.at(126))));
    put("genre", _id3v1_genre(static_cast<unsigned char>(last128.at(127))));
    return record;
}

} // namespace selvane
