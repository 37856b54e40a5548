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

// This program's POPM for 1 to 5 stars.
QByteArray rating_body(int stars)
{
    QByteArray body(id3walk::OWN_RATING_OWNER);
    body.append('\0');
    body.append(char(id3walk::rating_byte(id3walk::OWN_RATING_OWNER, stars)));
    body.append(4, '\0'); // play counter 0
    return body;
}

// A version-3 POPM frame with another rating byte; a frame that ended after
// its owner gets the byte, and its size field grows by one.
QByteArray with_rating(QByteArray frame, int byte)
{
    const auto spot = id3walk::popm_spot(frame);
    if (!spot)
        return frame;
    if (spot->rating_at < frame.size()) {
        frame[spot->rating_at] = char(byte);
        return frame;
    }
    frame.append(char(byte));
    QByteArray size;
    append_be32(size, std::uint32_t(frame.size() - 10));
    frame.replace(4, 4, size);
    return frame;
}

// A version-3 POPM frame whose play counter is zero or absent: emptied, it
// holds nothing a reader would miss, and no frame reads as no rating too.
bool counts_nothing(const QByteArray& frame)
{
    const auto spot = id3walk::popm_spot(frame);
    return spot && id3walk::only_padding(frame, spot->rating_at + 1, frame.size());
}

// What a save changes of the record's fields against the old tag.
struct Changes {
    bool rating = false;
    int stars = 0;
    bool bpm = false;
    bool key = false;
};

// The carried frames as the save leaves them: other players' ratings set to
// a changed rating, stand-ins of a changed tempo or key left out, removed
// pictures left out; every other byte as it was.
QByteArray carried_bytes(const CarriedFrames& carried, const Changes& changes, const PictureRemoval& removal)
{
    using Kind = CarriedPiece::Kind;
    QByteArray out;
    out.reserve(carried.frames.size());
    qsizetype pos = 0;
    for (const CarriedPiece& piece : carried.pieces) {
        out.append(carried.frames.constData() + pos, piece.at - pos);
        pos = piece.at + piece.size;
        const QByteArray frame = carried.frames.mid(piece.at, piece.size);
        switch (piece.kind) {
        case Kind::Rating:
            if (changes.rating) {
                const auto spot = id3walk::popm_spot(frame);
                out.append(with_rating(frame, id3walk::rating_byte(spot ? spot->owner : QByteArray(), changes.stars)));
                continue;
            }
            break;
        case Kind::Tempo:
            if (changes.bpm)
                continue;
            break;
        case Kind::Key:
            if (changes.key)
                continue;
            break;
        case Kind::Picture:
            if (removal.removes(piece.picture_type))
                continue;
            break;
        }
        out.append(frame);
    }
    out.append(carried.frames.constData() + pos, carried.frames.size() - pos);
    return out;
}

void refuse_oversized(qint64 frames_size)
{
    if (frames_size > ID3_MAX_TAG_SIZE)
        throw TagTooLarge(_(QStringLiteral("tag_too_large_tag"),
                            {{QStringLiteral("n"), frames_size}, {QStringLiteral("max"), qint64(ID3_MAX_TAG_SIZE)}})
                              .toStdString());
}

} // namespace

QByteArray _build_id3v2(const TagRecord& record, const Cover& cover, const CarriedFrames& carried,
                        const PictureRemoval& removal)
{
    const auto value = [&](const QString& key) { return record.value(key).trimmed(); };
    const auto unchanged = [&](const QString& key) { return value(key) == carried.shown.value(key).trimmed(); };
    // An emptied field whose value other frames of the file would show gets
    // an empty frame of its own, which readers take first.
    const auto keep_empty = [&](const QString& key) { return carried.shadowed.contains(key); };
    QByteArray frames;
    for (const auto& [key, fid] : _EASY_TO_FID()) {
        const QString v = value(key);
        if (v.isEmpty() && !keep_empty(key))
            continue;
        if (const auto kept = carried.kept.constFind(key); kept != carried.kept.cend() && unchanged(key)) {
            // Several values stay several values, as their writer put them.
            frames.append(*kept);
        } else if (fid == "COMM") {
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
    // A rating is every player's: a changed one goes into each POPM in its
    // owner's scale (their e-mails and play counters stay), this program's
    // own frame added only where no frame holds one, and removed when it is
    // emptied and counts no plays; an unchanged one leaves every POPM as it
    // was and adds none.
    QString rating = value(QStringLiteral("rating"));
    if (!(rating.size() == 1 && rating.at(0) >= QLatin1Char('1') && rating.at(0) <= QLatin1Char('5')))
        rating.clear();
    Changes changes;
    changes.rating = rating != carried.shown.value(QStringLiteral("rating"));
    changes.stars = rating.isEmpty() ? 0 : rating.toInt();
    changes.bpm = !unchanged(QStringLiteral("bpm"));
    changes.key = !unchanged(QStringLiteral("key"));
    const auto own = carried.kept.constFind(QStringLiteral("rating"));
    const bool others_rate = std::any_of(carried.pieces.cbegin(), carried.pieces.cend(),
                                         [](const CarriedPiece& p) { return p.kind == CarriedPiece::Kind::Rating; });
    if (own != carried.kept.cend()) {
        if (!changes.rating)
            frames.append(*own);
        else if (changes.stars > 0 || !counts_nothing(*own))
            frames.append(with_rating(*own, id3walk::rating_byte(id3walk::OWN_RATING_OWNER, changes.stars)));
    } else if (changes.rating && changes.stars > 0 && !others_rate) {
        append_frame(frames, "POPM", rating_body(changes.stars));
    }
    if (cover && !carried.cover_frame.isEmpty() && *cover == carried.cover_image) {
        // The picture as it was, with its description and MIME type.
        frames.append(carried.cover_frame);
    } else if (cover && !cover->isEmpty()) {
        // A cover that alone passes the limit is refused before it is copied.
        refuse_oversized(frames.size() + 10 + cover->size());
        append_frame(frames, "APIC", _encode_apic_frame(*cover));
    }
    const QByteArray kept_frames = carried_bytes(carried, changes, removal);
    refuse_oversized(frames.size() + kept_frames.size());
    frames.append(kept_frames);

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
