#include "tags/copy_tags.h"

#include "i18n/catalogue.h"
#include "tags/file_layout.h"
#include "tags/tag_file.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace selvane {

namespace {

bool is_aiff(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("aif") || suffix == QLatin1String("aiff");
}

bool own_codec(const QString& path)
{
    return _is_mp3(path) || _is_wav(path);
}

bool has_values(const TagRecord& record)
{
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (!it.value().trimmed().isEmpty())
            return true;
    }
    return false;
}

void open_or_throw(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode | QIODevice::Unbuffered))
        throw LayoutError(file.errorString().toStdString());
}

// The tag an MP3 or WAV copy gets; empty when the source gives nothing.
QByteArray id3_for_copy(const QString& source)
{
    const TagRecord record = read_tags(source);
    if (!own_codec(source)) {
        // Several values go in as the record joins them ("A/B"), the way
        // ID3v2.3 holds them; the cover is the one the source shows.
        const Cover cover = read_cover(source);
        return has_values(record) || cover ? _build_id3v2(record, cover) : QByteArray();
    }
    const QByteArray old = _read_id3v2_bytes(source).value_or(QByteArray());
    const CarriedFrames carried = _carry_frames(old);
    // What the writer would have to leave out goes over as it stands: in a
    // new file the old tag replaces nothing.
    if (!carried.unreadable.isEmpty() || !carried.dropped.isEmpty())
        return old;
    const Cover cover = old.isEmpty() ? Cover() : _extract_cover_from_id3v2(old);
    if (!has_values(record) && !cover && carried.frames.isEmpty())
        return {};
    return _build_id3v2(record, cover, carried);
}

void place_id3(const QString& copy, const QByteArray& tag)
{
    QFile out(copy);
    open_or_throw(out, QIODevice::ReadWrite);
    if (_is_mp3(copy)) {
        // The encoder is told to write no tag; a second one behind ours would
        // be taken for audio.
        if (!_mp3_tag_bytes(out).isEmpty())
            throw LayoutError(_(QStringLiteral("tag_copy_has_tag")).toStdString());
        _insert_at_start(out, tag);
    } else {
        _append_tag_chunk(out, tag);
    }
}

std::optional<QString> carry_by_taglib(const QString& source, const QString& copy)
{
    const TagLib::PropertyMap fields = _copy_properties(source, read_tags(source));
    std::vector<TaggedPicture> pictures;
    if (own_codec(source)) {
        if (const Cover cover = read_cover(source))
            pictures.push_back({3, _image_mime(*cover), QString(), *cover});
    } else {
        pictures = _taglib_pictures(source);
    }
    if (fields.isEmpty() && pictures.empty())
        return std::nullopt;
    return _write_taglib_tags(copy, fields, pictures);
}

} // namespace

std::optional<QString> carry_tags_to_copy(const QString& source, const QString& copy)
try {
    if (own_codec(copy)) {
        const QByteArray tag = id3_for_copy(source);
        if (!tag.isEmpty())
            place_id3(copy, tag);
        return std::nullopt;
    }
    if (is_aiff(copy) && is_aiff(source)) {
        QFile in(source);
        open_or_throw(in, QIODevice::ReadOnly);
        if (const auto tag = _aiff_tag_chunk(in)) {
            QFile out(copy);
            open_or_throw(out, QIODevice::ReadWrite);
            _append_tag_chunk(out, *tag);
        }
        return std::nullopt;
    }
    return carry_by_taglib(source, copy);
} catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace selvane
