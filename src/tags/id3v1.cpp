// The ID3v1 tag at the end of an MP3 file: the only tag of many older files,
// read where the ID3v2 tag holds nothing for a field, and kept in step with
// the record by every save.

#include "tags/id3v1.h"

#include "tags/id3v2.h"

#include <array>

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

// Version 1.1 gives the comment's last two bytes to a zero and the track.
bool is_v11(const QByteArray& tag)
{
    return tag.at(125) == '\0' && tag.at(126) != '\0';
}

// `text` as an ID3v1 field of `width` bytes: ISO-8859-1, one "?" for each
// character outside it (as mutagen writes), cut to the width and filled
// with zeros.
QByteArray field_bytes(const QString& text, int width)
{
    QByteArray out;
    for (const char32_t c : text.toUcs4()) {
        if (out.size() == width)
            break;
        if (c != 0)
            out.append(c <= 0xFF ? char(c) : '?');
    }
    return out.leftJustified(width, '\0');
}

// The year of a date: its leading four digits, or nothing.
QString year_of(const QString& date)
{
    const QString year = date.left(4);
    if (year.size() != 4)
        return {};
    for (const QChar c : year) {
        if (!c.isDigit() || c.unicode() > 0x7F)
            return {};
    }
    return year;
}

// The track a version-1.1 tag can hold: the number before any "/total",
// 1 to 255; 0 for none ("A1", "0", "300").
int track_of(const QString& tracknumber)
{
    bool ok = false;
    const int n = tracknumber.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 255 ? n : 0;
}

struct TextField {
    const char* key;
    int offset;
    int width;
};

constexpr std::array<TextField, 4> TEXT_FIELDS{{
    {"title", 3, 30},
    {"artist", 33, 30},
    {"album", 63, 30},
    {"date", 93, 4},
}};

constexpr int COMMENT_OFFSET = 97;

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
    for (const TextField& f : TEXT_FIELDS)
        put(f.key, v1_field(last128, f.offset, f.width));
    const bool v11 = is_v11(last128);
    put("comment", v1_field(last128, COMMENT_OFFSET, v11 ? 28 : 30));
    if (v11)
        put("tracknumber", QString::number(static_cast<unsigned char>(last128.at(126))));
    put("genre", _id3v1_genre(static_cast<unsigned char>(last128.at(127))));
    return record;
}

int _id3v1_genre_number(const QString& genre)
{
    const QString whole = genre.trimmed();
    // "Pop/Funk" is one ID3v1 genre; "House/Techno" two values.
    for (const QString& name : {whole, whole.section(QLatin1Char('/'), 0, 0).trimmed()}) {
        if (name.isEmpty())
            continue;
        for (int n = 0; n < 256; ++n) {
            const QString known = _id3v1_genre(n);
            if (known.isEmpty())
                break;
            if (known.compare(name, Qt::CaseInsensitive) == 0)
                return n;
        }
    }
    return 255;
}

QByteArray _id3v1_in_step(const QByteArray& old_v1, const TagRecord& before, const TagRecord& after)
{
    if (old_v1.size() != 128 || !old_v1.startsWith("TAG"))
        return {};
    const TagRecord shown = _read_id3v1(old_v1);
    const auto follows = [&](const char* key, const QString& form) {
        const QString k = QLatin1String(key);
        return _old_field_follows(shown.value(k), form, before.value(k), after.value(k));
    };
    QByteArray v1 = old_v1;
    for (const TextField& f : TEXT_FIELDS) {
        const QString value = after.value(QLatin1String(f.key));
        const QByteArray bytes = field_bytes(qstrcmp(f.key, "date") == 0 ? year_of(value) : value, f.width);
        if (follows(f.key, v1_field(bytes, 0, f.width)))
            v1.replace(f.offset, f.width, bytes);
    }
    // The track first: it decides whether the comment has 28 or 30 bytes.
    const bool was_v11 = is_v11(old_v1);
    const int track = track_of(after.value(QStringLiteral("tracknumber")));
    const bool track_follows = follows("tracknumber", track ? QString::number(track) : QString());
    const bool v11 = track_follows ? track != 0 : was_v11;
    if (track_follows && v11) {
        v1[125] = '\0';
        v1[126] = char(track);
    } else if (track_follows && was_v11) {
        v1[126] = '\0';
    }
    const int comment_width = v11 ? 28 : 30;
    const QByteArray comment = field_bytes(after.value(QStringLiteral("comment")), comment_width);
    if (follows("comment", v1_field(comment, 0, comment_width)))
        v1.replace(COMMENT_OFFSET, comment_width, comment);
    const int genre = _id3v1_genre_number(after.value(QStringLiteral("genre")));
    if (follows("genre", _id3v1_genre(genre)))
        v1[127] = char(genre);
    return v1;
}

} // namespace selvane
