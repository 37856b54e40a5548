#include "tags/tag_file.h"

#include "core/atomic_file.h"
#include "core/file_access.h"
#include "core/file_lock.h"
#include "core/file_stamp.h"
#include "core/file_meta.h"
#include "core/region_journal.h"
#include "i18n/catalogue.h"
#include "tags/file_layout.h"
#include "tags/general_reader.h"
#include "tags/taglib_tags.h"
#include "tags/id3v1.h"
#include "tags/wav_info.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace selvane {

namespace {

// Unbuffered: the readers seek to a few small headers and then read one
// block, so read-ahead would only cost time.
bool open_unbuffered(QFile& file)
{
    return open_for_reading(file, QIODevice::Unbuffered);
}

// The bytes the ID3v2 reader needs from an MP3 or WAV file, and the older
// tag beside it: an MP3 file's ID3v1 tag, a WAV file's INFO list; none when
// the file cannot be read.
struct TagBytes {
    std::optional<QByteArray> id3v2;
    QByteArray id3v1;
    std::optional<QByteArray> info;
};

TagBytes tag_bytes(const QString& path, bool with_older)
{
    TagBytes bytes;
    try {
        QFile file(path);
        if (!open_unbuffered(file))
            return bytes;
        if (_is_wav(path)) {
            bytes.id3v2 = _wav_tag_chunk(file);
            if (with_older)
                bytes.info = _wav_info_list(file);
        } else if (_is_mp3(path)) {
            bytes.id3v2 = _mp3_tag_bytes(file);
            if (with_older)
                bytes.id3v1 = _mp3_id3v1_bytes(file);
        }
    } catch (const std::exception&) {
        // Readers never report; an unreadable file has no tag.
    }
    return bytes;
}

// Fields the ID3v2 tag does not hold, from the file's older tag. A field the
// ID3v2 tag holds empty stays empty.
void supplement(const TagRecord& older, TagRecord& record)
{
    for (auto it = older.cbegin(); it != older.cend(); ++it) {
        if (!record.contains(it.key()))
            record.insert(it.key(), it.value());
    }
}

// What the file's tags hold: the ID3v2 tag and what it lacks from the ID3v1
// tag or the INFO list.
TagRecord stored_record(const TagBytes& bytes)
{
    TagRecord record = bytes.id3v2 && !bytes.id3v2->isEmpty() ? _read_id3v2(*bytes.id3v2) : TagRecord();
    supplement(_read_id3v1(bytes.id3v1), record);
    if (bytes.info)
        supplement(_read_wav_info(*bytes.info), record);
    return record;
}

// What the new tag cannot hold of the record: a date beyond year, day and
// time.
QStringList record_losses(const TagRecord& record)
{
    const V23Date date = _v23_date(record.value(QStringLiteral("date")));
    if (date.lost.isEmpty())
        return {};
    if (date.year.isEmpty())
        return {QStringLiteral("Datum „%1“").arg(date.lost)};
    // What the new tag reads back as.
    const QString kept = _date_from_v23(date.year, date.day_month, date.time);
    return {QStringLiteral("Datum „%1“ (bleibt %2)").arg(date.lost, kept)};
}

// Fills an empty tempo or key from TagLib's view of a file without an ID3v2
// tag (an APE tag, RIFF INFO); values of the tag itself are never replaced.
// With an ID3v2 tag TagLib shows nothing but that tag, whose user-defined
// tempo and key the codec reads itself.
void supplement_tempo_and_key(const QString& path, TagRecord& record)
{
    const QString bpm = QStringLiteral("bpm");
    const QString key = QStringLiteral("key");
    if (!record.value(bpm).isEmpty() && !record.value(key).isEmpty())
        return;
    const auto general = _tinytag_read(path);
    if (!general)
        return;
    for (const QString& k : {bpm, key}) {
        if (record.value(k).isEmpty() && !general->value(k).isEmpty())
            record.insert(k, general->value(k));
    }
}

// The record of an MP3 or WAV file from its tag bytes.
TagRecord record_of(const QString& path, const TagBytes& bytes)
{
    TagRecord record = stored_record(bytes);
    if (!bytes.id3v2 || bytes.id3v2->isEmpty())
        supplement_tempo_and_key(path, record);
    return record;
}

QString error_text(const QString& message)
{
    return ERROR_PREFIX + message;
}

// Builds the tag, then streams the new file into a temporary file that
// replaces the original only when complete.
// `read`, when given, holds the file's tag bytes as just read under the
// same lock, so they are not read a second time.
TagSaveResult rewrite_file(const QString& path, const TagRecord& record, const Cover& cover, bool wav,
                           const FileIdentity& read_from, const TagBytes* read = nullptr,
                           const std::optional<FileStamp>& stamp = std::nullopt, const PictureRemoval& removal = {})
try {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {error_text(file_error(path, source.errorString())), {}};
    if (wav && !_wav_header_ok(source))
        return {INVALID_WAV_TEXT, {}};
    // Frames of the old tag that the record does not hold; a WAV file's tag
    // is its first tag chunk, the one the readers read.
    const QByteArray old_tag = read ? read->id3v2.value_or(QByteArray())
                               : wav ? _wav_tag_chunk(source).value_or(QByteArray())
                                     : _mp3_tag_bytes(source);
    const QByteArray old_v1 = wav ? QByteArray() : read ? read->id3v1 : _mp3_id3v1_bytes(source);
    const std::optional<QByteArray> old_info = !wav ? std::nullopt : read ? read->info : _wav_info_list(source);
    // Another program that takes no lock (a tagger, `cp` over the file) may
    // write it between this read and the write: its bytes must not be
    // overwritten with a tag made from what was there before.
    const auto still_as_read = [&](QFile& now) {
        if (stamp && file_stamp(path) != stamp)
            return false;
        const QByteArray tag_now = wav ? _wav_tag_chunk(now).value_or(QByteArray()) : _mp3_tag_bytes(now);
        return tag_now == old_tag && (wav ? _wav_info_list(now) == old_info : _mp3_id3v1_bytes(now) == old_v1);
    };
    CarriedFrames carried = _carry_frames(old_tag);
    // Replacing a tag that was not read whole would lose its unread rest.
    if (!carried.unreadable.isEmpty())
        return {error_text(file_error(
                    path, _(QStringLiteral("tag_refused_unreadable"), {{QStringLiteral("why"), carried.unreadable}}))),
                {}};
    // The older tag follows the record (where the file has one), written in
    // the same write as the new tag.
    const TagRecord before = stored_record({old_tag, old_v1, old_info});
    const QByteArray new_v1 = _id3v1_in_step(old_v1, before, record);
    const auto new_info = old_info ? std::optional(_wav_info_in_step(*old_info, before, record)) : std::nullopt;
    const QByteArray v1_change = new_v1 != old_v1 ? new_v1 : QByteArray();
    const auto info_change = new_info != old_info ? new_info : std::nullopt;
    // A value it still shows for a field the record empties would show
    // through a missing frame: the new tag then holds the field empty.
    for (const QString& key : stored_record({std::nullopt, new_v1, new_info}).keys()) {
        if (record.value(key).isEmpty() && !carried.shadowed.contains(key))
            carried.shadowed << key;
    }
    const QByteArray tag = _build_id3v2(record, cover, carried, removal);
    const TagSaveResult saved{SAVED_TEXT, carried.dropped + record_losses(record)};
    // Where the new tag fits the old one's room only that room is written,
    // under a journal; the audio is neither copied nor moved.
    auto ranges = wav ? _wav_tag_in_place(source, tag, info_change) : _mp3_tag_in_place(source, tag);
    if (ranges && !v1_change.isEmpty())
        ranges->push_back({source.size() - 128, v1_change});
    if (ranges) {
        if (file_identity(path) != read_from)
            return {error_text(file_error(path, CHANGED_WHILE_WRITTEN)), {}};
        // The bytes the ranges replace, as they are now that they were shown
        // to hold what was read: the journaled write checks them again just
        // before it writes.
        std::vector<ByteRange> expected;
        if (!still_as_read(source))
            return {error_text(file_error(path, changed_meanwhile_text())), {}};
        for (const ByteRange& r : *ranges) {
            if (!source.seek(r.offset))
                return {error_text(file_error(path, source.errorString())), {}};
            expected.push_back({r.offset, source.read(std::min(r.bytes.size(), source.size() - r.offset))});
        }
        source.close();
        QString error;
        if (!write_ranges_journaled(path, *ranges, &error, expected))
            return {error_text(error), {}};
        return saved;
    }
    // Rewritten whole, the file gets room for later saves to fit.
    const QByteArray padded = _pad_id3v2(tag, tag.size() + _tag_padding(tag.size()));
    AtomicFile target(path);
    target.expect_identity(read_from);
    target.expect_unchanged(still_as_read);
    QString error;
    if (!target.open(&error))
        return {error_text(error), {}};
    if (wav)
        _write_wav_layout(source, padded, *target.device(), info_change);
    else
        _write_mp3_layout(source, padded, *target.device(), v1_change);
    if (!target.commit(&error))
        return {error_text(error), {}};
    return saved;
} catch (const LayoutError& e) {
    // A failed read or write (a full disk): the temporary file is gone and
    // the original untouched.
    return {error_text(file_error(path, QString::fromUtf8(e.what()))), {}};
} catch (const std::exception& e) {
    // An oversized tag: nothing was written.
    return {error_text(QString::fromUtf8(e.what())), {}};
}

} // namespace

bool _is_wav(const QString& path)
{
    return path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

bool _is_mp3(const QString& path)
{
    return path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

TagRecord _read_wav_tags(const QString& path)
{
    const auto bytes = tag_bytes(path, false).id3v2;
    return bytes ? _read_id3v2(*bytes) : TagRecord();
}

TagRecord read_tags(const QString& path)
{
    try {
        if (!_is_wav(path) && !_is_mp3(path))
            return _tinytag_read(path).value_or(TagRecord());
        if (!QFileInfo(path).isFile())
            return {};
        return record_of(path, tag_bytes(path, true));
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QByteArray> _read_id3v2_bytes(const QString& path)
{
    return tag_bytes(path, false).id3v2;
}

std::vector<Id3Picture> read_pictures(const QString& path)
{
    try {
        const auto bytes = tag_bytes(path, false).id3v2;
        return bytes ? _id3v2_pictures(*bytes) : std::vector<Id3Picture>();
    } catch (const std::exception&) {
        return {};
    }
}

Cover read_cover(const QString& path)
{
    try {
        // FLAC and Ogg pictures, MP4 covr, an AIFF's ID3 chunk: TagLib.
        if (!_is_wav(path) && !_is_mp3(path))
            return _taglib_cover(path);
        const auto bytes = tag_bytes(path, false).id3v2;
        return bytes ? _extract_cover_from_id3v2(*bytes) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString TagSaveResult::note() const
{
    if (dropped.isEmpty())
        return {};
    return QStringLiteral(" – in ID3v2.3 nicht darstellbar, verworfen: ") + dropped.join(QStringLiteral(", "));
}

QString TagSaveResult::message() const
{
    return text + note();
}

namespace {

// Locks the file, lets `change` fill or change the record and cover, and
// writes them while the lock is held. With `read_current` the record and
// cover start as the file holds them, read once for the change and the
// rewrite alike.
TagSaveResult rewrite_under_lock(const QString& path, bool wav,
                                 const std::function<std::optional<QString>(TagRecord&, Cover&)>& change,
                                 bool read_current, const PictureRemoval& removal)
{
    try {
        FileLock lock;
        QString error;
        if (!lock.acquire(path, &error))
            return {error_text(error), {}};
        // A save that a crash cut short is undone before the file is read.
        _recover_locked(path);
        const std::optional<FileStamp> stamp = file_stamp(path);
        TagRecord record;
        Cover cover;
        std::optional<TagBytes> read;
        if (read_current) {
            read = tag_bytes(path, true);
            record = record_of(path, *read);
            cover = read->id3v2 ? _extract_cover_from_id3v2(*read->id3v2) : std::nullopt;
        }
        if (const auto refusal = change(record, cover))
            return {*refusal, {}};
        // Programs that take no lock may still have moved the file.
        if (!lock.still_named_by(path))
            return {error_text(file_error(path, CHANGED_WHILE_WRITTEN)), {}};
        return rewrite_file(path, record, cover, wav, lock.identity(), read ? &*read : nullptr, stamp, removal);
    } catch (const std::exception& e) {
        return {error_text(QString::fromUtf8(e.what())), {}};
    }
}

std::function<void(const QString&)>& after_save()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The hook runs once the file's lock is given up, so it may read the file.
TagSaveResult locked_rewrite(const QString& path, bool wav,
                             const std::function<std::optional<QString>(TagRecord&, Cover&)>& change,
                             bool read_current = false, const PictureRemoval& removal = {})
{
    const TagSaveResult result = rewrite_under_lock(path, wav, change, read_current, removal);
    if (result.saved() && after_save())
        after_save()(path);
    return result;
}

TagSaveResult write_given(const QString& path, const TagRecord& record, const Cover& cover, bool wav)
{
    return locked_rewrite(path, wav, [&](TagRecord& r, Cover& c) {
        r = record;
        c = cover;
        return std::optional<QString>();
    });
}

} // namespace

void set_after_save(std::function<void(const QString& path)> hook)
{
    after_save() = std::move(hook);
}

TagSaveResult _write_mp3_tags(const QString& path, const TagRecord& record, const Cover& cover)
{
    return write_given(path, record, cover, false);
}

TagSaveResult _write_wav_tags(const QString& path, const TagRecord& record, const Cover& cover)
{
    return write_given(path, record, cover, true);
}

TagSaveResult save_tags(const QString& path, const TagRecord& record, const Cover& cover)
{
    if (_is_wav(path))
        return _write_wav_tags(path, record, cover);
    if (_is_mp3(path))
        return _write_mp3_tags(path, record, cover);
    return {UNSUPPORTED_TEXT, {}};
}

TagSaveResult update_tags(const QString& path, const TagChange& change, const PictureRemoval& removal)
{
    if (!_is_wav(path) && !_is_mp3(path))
        return {UNSUPPORTED_TEXT, {}};
    return locked_rewrite(path, _is_wav(path), change, true, removal);
}

QString write_tags(const QString& path, const TagRecord& record, const Cover& cover)
{
    return save_tags(path, record, cover).text;
}

std::pair<QString, QString> _parse_filename(const QString& stem)
{
    // A leading number is a track number only when it looks like one: zero
    // padded ("01 ", "007 ") or closed by ".", ")", "_" or a separator dash
    // ("1. ", "1) ", "12 - "). Otherwise it belongs to the name ("2 Unlimited",
    // "50 Cent", "808 State"); a "." before a digit is a decimal point ("2.0").
    // One per thread: workers guess names concurrently.
    thread_local const QRegularExpression leading_number(
        QStringLiteral("^(?:0\\d+[\\s\\-_.)\u2013\u2014]+"
                       "|\\d+(?:\\.(?!\\d)|[_)]| [\\-\u2013\u2014] )[\\s\\-_.)\u2013\u2014]*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString text = stem;
    text.remove(leading_number);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    for (const QString& separator : {QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 ")}) {
        const qsizetype at = text.indexOf(separator);
        if (at >= 0)
            return {text.left(at).trimmed(), text.mid(at + separator.size()).trimmed()};
    }
    return {QString(), text.trimmed()};
}

} // namespace selvane
