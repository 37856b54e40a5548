#include "tag_fuzz_body.h"

#include "tags/file_layout.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/wav_info.h"

#include <QBuffer>
#include <QtEndian>

namespace selvane::fuzz {

namespace {

// The part of a read record that a rewrite must give back unchanged: trimmed
// non-empty values, the date as far as ID3v2.3's year, day and time hold it.
TagRecord writable(const TagRecord& record)
{
    TagRecord out;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        QString v = it.value().trimmed();
        if (it.key() == QLatin1String("date")) {
            const V23Date date = _v23_date(v);
            v = _date_from_v23(date.year, date.day_month, date.time);
        }
        if (!v.isEmpty())
            out.insert(it.key(), v);
    }
    return out;
}

// The pictures of a tag as readers show them, in a fixed order: a save may
// move the front cover in front of the others.
QStringList pictures_of(const QByteArray& tag)
{
    QStringList out;
    for (const Id3Picture& p : _id3v2_pictures(tag))
        out << QString::number(p.type) + QLatin1Char('|') + p.mime + QLatin1Char('|') + p.description +
                   QLatin1Char('|') + QString::fromLatin1(p.image.toHex());
    out.sort();
    return out;
}

QByteArray run_layout(const QByteArray& input, const QByteArray& tag, bool wav, bool* accepted)
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    *accepted = true;
    if (wav)
        *accepted = _write_wav_layout(in, tag, out);
    else
        _write_mp3_layout(in, tag, out);
    return out.data();
}

std::string check_wav_output(const QByteArray& out, const QByteArray& tag)
{
    if (out.size() < 12 || qFromLittleEndian<quint32>(out.constData() + 4) != quint32(out.size() - 8))
        return "RIFF size is not the file length minus 8";
    qsizetype pos = 12;
    int tag_chunks = 0;
    qsizetype last = -1;
    while (out.size() - pos >= 8) {
        const QByteArray id = out.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(out.constData() + pos + 4);
        if (id == "id3 " || id == "ID3 ")
            ++tag_chunks;
        last = pos;
        pos += 8 + qint64(size) + (size & 1);
    }
    if (tag_chunks != 1 || last < 0 || out.mid(last, 4) != "id3 ")
        return "rewritten WAV does not hold exactly one tag chunk, last";
    QByteArray padded = tag;
    if (padded.size() % 2)
        padded.append('\0');
    if (out.mid(last + 8) != padded || pos != out.size())
        return "tag chunk does not hold the new tag";
    return {};
}

// The older tags, the input's last 128 bytes as an ID3v1 tag and the input
// as an INFO list: a save that changes nothing writes nothing, a cleared
// record leaves no field shown, a changed one reads back as written.
std::string check_older_tags(const QByteArray& data)
{
    const TagRecord changed{{"title", "Ünïcødé – 1"}, {"artist", "Ã©"},         {"album", "B"},
                            {"date", "2019-05-17"},   {"comment", "c"},         {"tracknumber", "7/12"},
                            {"genre", "house"}};
    const QByteArray v1 = data.right(128);
    const TagRecord shown = _read_id3v1(v1);
    const bool has_v1 = v1.size() == 128 && v1.startsWith("TAG");
    if (_id3v1_in_step(v1, shown, shown) != (has_v1 ? v1 : QByteArray()))
        return "unchanged ID3v1 tag rewritten";
    const TagRecord v1_changed{{"title", "Ünïcødé ? 1"}, {"artist", "Ã©"},        {"album", "B"}, {"date", "2019"},
                               {"comment", "c"},         {"tracknumber", "7"}, {"genre", "House"}};
    if (has_v1 && _read_id3v1(_id3v1_in_step(v1, shown, changed)) != v1_changed)
        return "changed ID3v1 tag reads differently";
    if (has_v1 && !_read_id3v1(_id3v1_in_step(v1, shown, {})).isEmpty())
        return "cleared ID3v1 tag still shows a field";

    const QByteArray list = "INFO" + data;
    const TagRecord info = _read_wav_info(list);
    for (const QString& value : info)
        if (value.isEmpty() || value.contains(QChar(0)))
            return "INFO field empty or holding a zero";
    if (_wav_info_in_step(list, info, info) != list)
        return "unchanged INFO list rewritten";
    if (!_read_wav_info(_wav_info_in_step(list, info, {})).isEmpty())
        return "cleared INFO list still shows a field";
    if (_read_wav_info(_wav_info_in_step(list, info, changed)) != changed)
        return "changed INFO list reads differently";
    return {};
}

} // namespace

std::string check_tag_input(const QByteArray& data)
{
    const TagRecord record = _read_id3v2(data);
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (!TAG_KEYS().contains(it.key()))
            return "reader produced an unknown key";
    }
    for (const QString& value : _read_id3v1(data.right(128)))
        if (value.isEmpty() || value != value.trimmed())
            return "ID3v1 field empty or untrimmed";
    if (std::string broken = check_older_tags(data); !broken.empty())
        return broken;
    const Cover cover = _extract_cover_from_id3v2(data);
    if (cover && cover->size() >= data.size())
        return "cover larger than its input";
    const QByteArray stripped = _strip_id3v2(data);
    if (!data.endsWith(stripped))
        return "stripped data is not a tail of the input";

    // Reading only the tag's bytes gives what reading everything gives.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray prefix = _mp3_tag_bytes(buffer);
    if (_read_id3v2(prefix) != record || _extract_cover_from_id3v2(prefix) != cover)
        return "tag prefix reads differently from the whole input";

    // What was read is written and read back unchanged, and the frames
    // carried over neither change it nor change through a second save.
    const TagRecord expected = writable(record);
    const CarriedFrames carried = _carry_frames(data);
    // Re-encoding at worst doubles each byte and adds a byte-order mark per
    // terminator.
    if (carried.frames.size() > 4 * data.size())
        return "carried frames out of proportion to the input";
    const QByteArray tag = _build_id3v2(expected, cover, carried);
    if (writable(_read_id3v2(tag)) != expected)
        return "record changed through build and read";
    for (const QString& value : _read_id3v2(data))
        if (value.contains(QChar(0)))
            return "a terminator reached a field";
    // Pictures nobody changed come back with their type, MIME type and
    // description, unless a frame could not be put into version 3 at all or
    // the tag could not be read whole (a save refuses such a tag).
    if (carried.dropped.isEmpty() && carried.unreadable.isEmpty() && (!cover || !carried.cover_frame.isEmpty()) &&
        pictures_of(tag) != pictures_of(data))
        return "pictures changed through build and read";
    if (cover && !cover->isEmpty()) {
        if (_extract_cover_from_id3v2(tag) != cover)
            return "cover changed through build and read";
        const CarriedFrames again = _carry_frames(tag);
        if (again.frames != carried.frames || !again.dropped.isEmpty())
            return "carried frames changed through a second save";
    }

    bool accepted = false;
    if (run_layout(data, tag, false, &accepted) != tag + stripped)
        return "MP3 rewrite is not new tag plus stripped data";

    const auto chunk = _wav_tag_chunk(buffer);
    if (chunk && (chunk->size() >= data.size() || !data.contains(*chunk)))
        return "WAV tag chunk not taken from the input";
    const QByteArray wav = run_layout(data, tag, true, &accepted);
    if (!accepted)
        return wav.isEmpty() ? std::string() : "rejected WAV was written";
    if (std::string broken = check_wav_output(wav, tag); !broken.empty())
        return broken;
    QBuffer rewritten;
    rewritten.setData(wav);
    rewritten.open(QIODevice::ReadOnly);
    const auto new_chunk = _wav_tag_chunk(rewritten);
    if (!new_chunk || writable(_read_id3v2(*new_chunk)) != expected)
        return "rewritten WAV reads differently";
    return {};
}

} // namespace selvane::fuzz
