#include "tags/id3v2.h"

#include <algorithm>

#include "i18n/catalogue.h"
#include "tags/id3v2_text.h"
#include "tags/id3v2_walk.h"

namespace selvane {

using namespace id3text;

namespace {

constexpr qint64 FRAME_BODY_LIMIT = qint64(1) << 32;

void append_be32(QByteArray& out, std::uint32_t n)
{
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
}

void append_frame(QByteArray& out, const char* id, const QByteArray& body)
{
    if (body.size() >= FRAME_BODY_LIMIT)
        throw TagTooLarge(
            _(QStringLiteral("tag_too_large_frame"), {{QStringLiteral("id"), QString::fromLatin1(id, 4)}}).toStdString());
    out.append(id, 4);
    append_be32(out, std::uint32_t(body.size()));
    out.append('\0').append('\0');
    out.append(body);
}

QByteArray text_body(const QString& value)
{
    const char encoding = encoding_for({value});
    return QByteArray(1, encoding) + encode(value, encoding);
}

QByteArray comment_body(const QString& value, const QByteArray& language)
{
    const char encoding = encoding_for({value});
    // The language, an empty description, then the text.
    return QByteArray(1, encoding) + language.leftJustified(3, ' ', true) + encode(QString(), encoding) +
           terminator(encoding) + encode(value, encoding);
}

QByteArray user_text_body(const QString& description, const QString& value)
{
    const char encoding = encoding_for({description, value});
    return QByteArray(1, encoding) + encode(description, encoding) + terminator(encoding) + encode(value, encoding);
}

// Stars 1 to 5, or 0 for a rating emptied over another player's.
QByteArray rating_body(int stars)
{
    QByteArray body(id3walk::OWN_RATING_OWNER);
    body.append('\0');
    body.append(char(stars * 51));
    body.append(4, '\0'); // play counter 0
    return body;
}

void refuse_oversized(qint64 frames_size)
{
    if (frames_size > ID3_MAX_TAG_SIZE)
        throw TagTooLarge(_(QStringLiteral("tag_too_large_tag"),
                            {{QStringLiteral("n"), frames_size}, {QStringLiteral("max"), qint64(ID3_MAX_TAG_SIZE)}})
                              .toStdString());
}

} // namespace

QByteArray _build_id3v2(const TagRecord& record, const Cover& cover, const CarriedFrames& carried)
{
    const auto value = [&](const QString& key) { return record.value(key).trimmed(); };
    // An emptied field whose value other frames of the file would show gets
    // an empty frame of its own, which readers take first.
    const auto keep_empty = [&](const QString& key) { return carried.shadowed.contains(key); };
    QByteArray frames;
    for (const auto& [key, fid] : _EASY_TO_FID()) {
        const QString v = value(key);
        if (v.isEmpty() && !keep_empty(key))
            continue;
        if (fid == "COMM") {
            append_frame(frames, "COMM", comment_body(v, carried.comment_language));
        } else if (fid == "TDRC") {
            // ID3v2.3 has no TDRC: the year goes into TYER, day and month
            // into TDAT, the time into TIME.
            const V23Date date = _v23_date(v);
            if (!date.year.isEmpty() || v.isEmpty())
                append_frame(frames, "TYER", text_body(date.year));
            if (!date.day_month.isEmpty())
                append_frame(frames, "TDAT", text_body(date.day_month));
            if (!date.time.isEmpty())
                append_frame(frames, "TIME", text_body(date.time));
        } else if (fid == "TCON" && v.startsWith(QLatin1Char('('))) {
            // A genre that begins with "(" would read as a reference to an
            // ID3v1 genre; "((" keeps it text.
            append_frame(frames, "TCON", text_body(QLatin1Char('(') + v));
        } else {
            append_frame(frames, fid.constData(), text_body(v));
        }
    }
    const std::pair<const char*, const char*> user_texts[] = {
        {"energy", "Energy"},
        {"rg_gain", "replaygain_track_gain"},
        {"rg_peak", "replaygain_track_peak"},
    };
    for (const auto& [key, description] : user_texts) {
        const QString v = value(QLatin1String(key));
        if (!v.isEmpty())
            append_frame(frames, "TXXX", user_text_body(QLatin1String(description), v));
    }
    // Only this program's POPM is the record's; another player's stays as it
    // is, and where it alone gave the rating, an unchanged rating adds none.
    QString rating = value(QStringLiteral("rating"));
    if (!(rating.size() == 1 && rating.at(0) >= QLatin1Char('1') && rating.at(0) <= QLatin1Char('5')))
        rating.clear();
    if (carried.had_own_rating || rating != carried.foreign_rating)
        if (!rating.isEmpty() || !carried.foreign_rating.isEmpty())
            append_frame(frames, "POPM", rating_body(rating.isEmpty() ? 0 : rating.toInt()));
    if (cover && !cover->isEmpty()) {
        // A cover that alone passes the limit is refused before it is copied.
        refuse_oversized(frames.size() + 10 + cover->size());
        append_frame(frames, "APIC", _encode_apic_frame(*cover));
    }
    refuse_oversized(frames.size() + carried.frames.size());
    frames.append(carried.frames);

    QByteArray tag;
    tag.reserve(10 + frames.size());
    tag.append("ID3\x03\x00\x00", 6);
    tag.append(_syncsafe_enc(std::uint32_t(frames.size())));
    tag.append(frames);
    return tag;
}

QByteArray _pad_id3v2(const QByteArray& tag, std::int64_t total)
{
    if (total <= tag.size())
        return tag;
    if (total - 10 > ID3_MAX_TAG_SIZE)
        throw TagTooLarge(_(QStringLiteral("tag_too_large_padded")).toStdString());
    QByteArray out = tag;
    out.replace(6, 4, _syncsafe_enc(std::uint32_t(total - 10)));
    out.append(QByteArray(qsizetype(total - tag.size()), '\0'));
    return out;
}

std::int64_t _tag_padding(std::int64_t tag_size)
{
    // A later save that grows the tag a little (a longer comment, a BPM
    // added) then still fits; large covers get room in proportion.
    constexpr std::int64_t least = 2048;
    constexpr std::int64_t most = std::int64_t(1) << 20;
    const std::int64_t share = (tag_size / 8 + 1023) / 1024 * 1024;
    return std::clamp(share, least, most);
}

} // namespace selvane
