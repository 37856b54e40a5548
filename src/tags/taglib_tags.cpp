#include "tags/taglib_tags.h"

#include "tags/general_reader.h"

#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <exception>
#include <initializer_list>

namespace selvane {

namespace {

QString qstr(const TagLib::String& s)
{
    return QString::fromUtf8(s.toCString(true));
}

QByteArray qbytes(const TagLib::ByteVector& v)
{
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

// The values of the first of `names` the map holds with a value.
TagLib::StringList values_of(const TagLib::PropertyMap& map, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const auto it = map.find(name);
        if (it != map.end() && !_joined_values(it->second).isEmpty())
            return it->second;
    }
    return {};
}

// Whether the map has any of `names` at all, empty or not: then the basic
// tag, which reads the same field, has nothing more to give.
bool names_any(const TagLib::PropertyMap& map, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (map.contains(name))
            return true;
    }
    return false;
}

// A field's several values joined; the basic tag's text when the map does
// not name the field (formats whose properties leave it out).
QString text_field(const TagLib::PropertyMap& map, std::initializer_list<const char*> names,
                   const TagLib::String& basic)
{
    if (!names_any(map, names))
        return qstr(basic);
    return _joined_values(values_of(map, names));
}

// The first value of a field that holds one thing (a tempo, a key).
QString first_value(const TagLib::StringList& values)
{
    for (const TagLib::String& v : values) {
        const QString text = qstr(v).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// An ASF file's artists: the content description holds one, and Windows
// Media Player and mutagen add the further ones as "Author" attributes,
// which TagLib's properties leave out. Empty for other files and an ASF
// file without such attributes.
TagLib::StringList asf_artists(TagLib::File* file)
{
    auto* asf = dynamic_cast<TagLib::ASF::File*>(file);
    if (!asf || !asf->tag() || !asf->tag()->contains("Author"))
        return {};
    TagLib::StringList all(asf->tag()->artist());
    for (const TagLib::ASF::Attribute& a : asf->tag()->attribute("Author")) {
        if (!all.contains(a.toString()))
            all.append(a.toString());
    }
    return all;
}

// The name of an MP4 freeform atom ("----:com.apple.iTunes:initialkey")
// after its mean, or empty for any other atom.
QString freeform_name(const TagLib::String& key)
{
    const QString k = qstr(key);
    if (!k.startsWith(QLatin1String("----:")))
        return {};
    return k.mid(k.lastIndexOf(QLatin1Char(':')) + 1);
}

// The key where TagLib's properties do not show it: iTunes, Mixed In Key
// and other MP4 taggers write a freeform "initialkey" atom (some "KEY"),
// Windows and its peers the ASF attribute "WM/InitialKey".
QString key_beyond_properties(TagLib::File* file)
{
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file); mp4 && mp4->tag()) {
        for (const char* wanted : {"initialkey", "key"}) {
            for (const auto& [key, item] : mp4->tag()->itemMap()) {
                if (freeform_name(key).compare(QLatin1String(wanted), Qt::CaseInsensitive) != 0)
                    continue;
                if (const QString text = first_value(item.toStringList()); !text.isEmpty())
                    return text;
                // A freeform atom flagged as binary holds the text all the same.
                for (const TagLib::ByteVector& bytes : item.toByteVectorList()) {
                    if (const QString text = QString::fromUtf8(qbytes(bytes)).trimmed(); !text.isEmpty())
                        return text;
                }
            }
        }
    }
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file); asf && asf->tag()) {
        for (const TagLib::ASF::Attribute& a : asf->tag()->attribute("WM/InitialKey")) {
            if (const QString text = qstr(a.toString()).trimmed(); !text.isEmpty())
                return text;
        }
    }
    return {};
}

// The picture's MIME type as named, or told from the image where the file
// names none ("image/" is all a legacy COVERART comment says).
QString picture_mime(const TagLib::String& named, const QByteArray& data)
{
    const QString mime = qstr(named).trimmed().toLower();
    if (mime.startsWith(QLatin1String("image/")) && mime.size() > 6)
        return mime;
    return _image_mime(data);
}

void add_flac_pictures(const TagLib::List<TagLib::FLAC::Picture*>& list, std::vector<TaggedPicture>& out)
{
    for (const TagLib::FLAC::Picture* p : list) {
        const QByteArray data = qbytes(p->data());
        out.push_back({int(p->type()), picture_mime(p->mimeType(), data), qstr(p->description()), data});
    }
}

void add_apic_frames(const TagLib::ID3v2::Tag* tag, std::vector<TaggedPicture>& out)
{
    if (!tag)
        return;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        // "-->" names a link to the image, not the image.
        if (!apic || apic->mimeType() == "-->")
            continue;
        const QByteArray data = qbytes(apic->picture());
        out.push_back({int(apic->type()), picture_mime(apic->mimeType(), data), qstr(apic->description()), data});
    }
}

QString mp4_mime(TagLib::MP4::CoverArt::Format format, const QByteArray& data)
{
    switch (format) {
    case TagLib::MP4::CoverArt::PNG:
        return QStringLiteral("image/png");
    case TagLib::MP4::CoverArt::GIF:
        return QStringLiteral("image/gif");
    case TagLib::MP4::CoverArt::BMP:
        return QStringLiteral("image/bmp");
    case TagLib::MP4::CoverArt::JPEG:
        return QStringLiteral("image/jpeg");
    default:
        return _image_mime(data);
    }
}

} // namespace

TagLib::FileRef _taglib_tags_open(const QString& path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("aac"), Qt::CaseInsensitive) != 0)
        return _taglib_open(path, false);
    // An MPEG file reader takes the tags around any stream; audio
    // properties of AAC frames it has none, and none are asked for.
    return _with_taglib_name(path, [](TagLib::FileName name) {
        auto* file = new TagLib::MPEG::File(name, false);
        if (!file->isOpen()) {
            delete file;
            return TagLib::FileRef();
        }
        return TagLib::FileRef(file);
    });
}

TagLib::PropertyMap _taglib_properties(const TagLib::FileRef& ref)
{
    if (ref.isNull())
        return {};
    TagLib::PropertyMap map = ref.file()->properties();
    if (const TagLib::StringList artists = asf_artists(ref.file()); !artists.isEmpty())
        map.replace("ARTIST", artists);
    if (first_value(values_of(map, {"INITIALKEY", "KEY"})).isEmpty()) {
        if (const QString key = key_beyond_properties(ref.file()); !key.isEmpty())
            map.replace("INITIALKEY", TagLib::StringList(TagLib::String(key.toUtf8().constData(), TagLib::String::UTF8)));
    }
    return map;
}

QString _joined_values(const TagLib::StringList& values)
{
    QStringList parts;
    for (const TagLib::String& v : values) {
        const QString text = qstr(v);
        if (!text.trimmed().isEmpty())
            parts << text;
    }
    return parts.join(QLatin1Char('/'));
}

std::optional<TagRecord> _taglib_record(const TagLib::FileRef& ref)
{
    if (ref.isNull() || !ref.tag())
        return std::nullopt;
    const TagLib::Tag* tag = ref.tag();
    const TagLib::PropertyMap map = _taglib_properties(ref);
    TagRecord r;
    for (const QString& key : ID3_FIELDS())
        r.insert(key, QString());
    // Vorbis comments and MP4 items keep several artists or genres as
    // separate values, where TagLib's basic tag joins them with a blank or
    // ", ": joined by "/" they read as the ID3 reader reads the same values.
    r[QStringLiteral("title")] = text_field(map, {"TITLE"}, tag->title());
    r[QStringLiteral("artist")] = text_field(map, {"ARTIST"}, tag->artist());
    r[QStringLiteral("album")] = text_field(map, {"ALBUM"}, tag->album());
    r[QStringLiteral("albumartist")] = _joined_values(values_of(map, {"ALBUMARTIST", "ALBUM ARTIST"}));
    r[QStringLiteral("genre")] = text_field(map, {"GENRE"}, tag->genre());
    // DESCRIPTION is the comment some Vorbis writers use.
    r[QStringLiteral("comment")] = text_field(map, {"COMMENT", "DESCRIPTION"}, tag->comment());
    // The date as the file holds it ("2021-05-03" stays whole), else the year.
    QString date = _joined_values(values_of(map, {"DATE"}));
    if (date.isEmpty() && tag->year() > 0)
        date = QString::number(tag->year());
    r[QStringLiteral("date")] = date;
    if (tag->track() > 0)
        r[QStringLiteral("tracknumber")] = QString::number(tag->track());
    r[QStringLiteral("bpm")] = _tempo_as_held(first_value(values_of(map, {"BPM"})));
    r[QStringLiteral("key")] = first_value(values_of(map, {"INITIALKEY", "KEY"}));
    // TagLib names the publisher LABEL; other writers leave PUBLISHER or TPUB.
    r[QStringLiteral("publisher")] = _joined_values(values_of(map, {"LABEL", "PUBLISHER", "TPUB"})).trimmed();
    r[QStringLiteral("composer")] = _joined_values(values_of(map, {"COMPOSER"})).trimmed();
    return r;
}

std::vector<TaggedPicture> _taglib_all_pictures(const TagLib::FileRef& ref)
{
    std::vector<TaggedPicture> all;
    if (ref.isNull())
        return all;
    TagLib::File* file = ref.file();
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        add_flac_pictures(flac->pictureList(), all);
        // Some writers put the picture into the Vorbis comment instead.
        if (flac->hasXiphComment())
            add_flac_pictures(flac->xiphComment()->pictureList(), all);
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(ref.tag())) {
        // METADATA_BLOCK_PICTURE and the legacy COVERART, which TagLib
        // reads as a picture of type "other".
        add_flac_pictures(xiph->pictureList(), all);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (mp4->tag() && mp4->tag()->contains("covr")) {
            for (const TagLib::MP4::CoverArt& art : mp4->tag()->item("covr").toCoverArtList()) {
                const QByteArray data = qbytes(art.data());
                all.push_back({3, mp4_mime(art.format(), data), QString(), data});
            }
        }
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        if (aiff->hasID3v2Tag())
            add_apic_frames(aiff->tag(), all);
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        if (mpeg->hasID3v2Tag())
            add_apic_frames(mpeg->ID3v2Tag(), all);
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file); asf && asf->tag()) {
        for (const TagLib::ASF::Attribute& a : asf->tag()->attribute("WM/Picture")) {
            const TagLib::ASF::Picture p = a.toPicture();
            if (!p.isValid())
                continue;
            const QByteArray data = qbytes(p.picture());
            all.push_back({int(p.type()), picture_mime(p.mimeType(), data), qstr(p.description()), data});
        }
    }
    std::erase_if(all, [](const TaggedPicture& p) { return p.data.isEmpty(); });
    return all;
}

std::optional<TaggedPicture> _front_picture(const std::vector<TaggedPicture>& all)
{
    for (const TaggedPicture& p : all) {
        if (p.type == 3)
            return p;
    }
    // A picture of type "other" is a cover to the writers that mark none
    // (ffmpeg, a legacy COVERART comment), as in an MP3; a back cover, an
    // artist's photo or a booklet page never is.
    for (const TaggedPicture& p : all) {
        if (p.type == 0)
            return p;
    }
    return std::nullopt;
}

Cover _taglib_cover(const QString& path)
{
    try {
        if (const auto front = _front_picture(_taglib_all_pictures(_taglib_tags_open(path))))
            return front->data;
    } catch (const std::exception&) {
        // Readers never report; an unreadable file has no cover.
    }
    return std::nullopt;
}

} // namespace selvane
