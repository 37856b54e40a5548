#include "tags/copy_tags.h"

#include "i18n/catalogue.h"
#include "tags/general_reader.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/xiphcomment.h>

#include <vector>

namespace selvane {

namespace {

TagLib::String tstr(const QString& s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

QString qstr(const TagLib::String& s)
{
    return QString::fromUtf8(s.toCString(true));
}

QByteArray qbytes(const TagLib::ByteVector& v)
{
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

TagLib::ByteVector tbytes(const QByteArray& b)
{
    return TagLib::ByteVector(b.constData(), static_cast<unsigned int>(b.size()));
}

// The front cover of a list, else its first picture; nothing for none.
std::vector<TaggedPicture> front_of(const std::vector<TaggedPicture>& all)
{
    for (const TaggedPicture& p : all) {
        if (p.type == 3)
            return {p};
    }
    return all.empty() ? all : std::vector<TaggedPicture>{all.front()};
}

std::vector<TaggedPicture> from_flac(const TagLib::List<TagLib::FLAC::Picture*>& list)
{
    std::vector<TaggedPicture> out;
    for (const TagLib::FLAC::Picture* p : list)
        out.push_back({int(p->type()), qstr(p->mimeType()), qstr(p->description()), qbytes(p->data())});
    return out;
}

TagLib::MP4::CoverArt::Format mp4_format(const QString& mime)
{
    if (mime == QLatin1String("image/png"))
        return TagLib::MP4::CoverArt::PNG;
    if (mime == QLatin1String("image/gif"))
        return TagLib::MP4::CoverArt::GIF;
    if (mime == QLatin1String("image/bmp"))
        return TagLib::MP4::CoverArt::BMP;
    return TagLib::MP4::CoverArt::JPEG;
}

QString mp4_mime(TagLib::MP4::CoverArt::Format format)
{
    switch (format) {
    case TagLib::MP4::CoverArt::PNG:
        return QStringLiteral("image/png");
    case TagLib::MP4::CoverArt::GIF:
        return QStringLiteral("image/gif");
    case TagLib::MP4::CoverArt::BMP:
        return QStringLiteral("image/bmp");
    default:
        return QStringLiteral("image/jpeg");
    }
}

TagLib::FLAC::Picture* flac_picture(const TaggedPicture& p)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(static_cast<TagLib::FLAC::Picture::Type>(p.type));
    picture->setMimeType(tstr(p.mime));
    picture->setDescription(tstr(p.description));
    picture->setData(tbytes(p.data));
    return picture;
}

// A record field, TagLib's name for it, and the names other writers use for
// the same field (any of them present means TagLib already holds it).
struct FieldName {
    const char* key;
    std::vector<const char*> names;
};

const std::vector<FieldName>& field_names()
{
    static const std::vector<FieldName> table{
        {"title", {"TITLE"}},
        {"artist", {"ARTIST"}},
        {"album", {"ALBUM"}},
        {"albumartist", {"ALBUMARTIST"}},
        {"date", {"DATE"}},
        {"tracknumber", {"TRACKNUMBER"}},
        {"genre", {"GENRE"}},
        {"bpm", {"BPM"}},
        {"key", {"INITIALKEY", "KEY"}},
        {"publisher", {"LABEL", "PUBLISHER", "TPUB"}},
        {"composer", {"COMPOSER"}},
        {"comment", {"COMMENT"}},
        {"rg_gain", {"REPLAYGAIN_TRACK_GAIN"}},
        {"rg_peak", {"REPLAYGAIN_TRACK_PEAK"}},
    };
    return table;
}

} // namespace

std::vector<TaggedPicture> _taglib_pictures(const QString& path)
{
    const TagLib::FileRef ref = _taglib_open(path, false);
    if (ref.isNull())
        return {};
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(ref.file()))
        return from_flac(flac->pictureList());
    if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(ref.tag()))
        return front_of(from_flac(xiph->pictureList()));
    std::vector<TaggedPicture> all;
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(ref.file())) {
        if (mp4->tag() && mp4->tag()->contains("covr")) {
            for (const TagLib::MP4::CoverArt& art : mp4->tag()->item("covr").toCoverArtList())
                all.push_back({3, mp4_mime(art.format()), QString(), qbytes(art.data())});
        }
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(ref.file())) {
        if (aiff->hasID3v2Tag()) {
            for (const TagLib::ID3v2::Frame* frame : aiff->tag()->frameListMap()["APIC"]) {
                if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
                    all.push_back({int(apic->type()), qstr(apic->mimeType()), qstr(apic->description()),
                                   qbytes(apic->picture())});
            }
        }
    }
    return front_of(all);
}

TagLib::PropertyMap _copy_properties(const QString& path, const TagRecord& record)
{
    TagLib::PropertyMap map;
    const TagLib::FileRef ref = _taglib_open(path, false);
    if (!ref.isNull())
        map = ref.file()->properties();
    for (const FieldName& field : field_names()) {
        const QString value = record.value(QLatin1String(field.key)).trimmed();
        if (value.isEmpty())
            continue;
        bool held = false;
        for (const char* name : field.names)
            held = held || (map.contains(name) && !map[name].isEmpty());
        // TagLib's own reading keeps a field's several values apart; the
        // record joins them.
        if (!held)
            map.replace(field.names.front(), TagLib::StringList(tstr(value)));
    }
    return map;
}

std::optional<QString> _write_taglib_tags(const QString& path, const TagLib::PropertyMap& fields,
                                          const std::vector<TaggedPicture>& pictures)
{
    TagLib::FileRef ref = _taglib_open(path, false);
    if (ref.isNull())
        return _(QStringLiteral("tag_format_unreadable"));
    TagLib::File* file = ref.file();
    file->setProperties(fields);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (const TaggedPicture& p : pictures)
            flac->addPicture(flac_picture(p));
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(ref.tag())) {
        for (const TaggedPicture& p : pictures)
            xiph->addPicture(flac_picture(p));
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::CoverArtList list;
        for (const TaggedPicture& p : pictures)
            list.append(TagLib::MP4::CoverArt(mp4_format(p.mime), tbytes(p.data)));
        if (!list.isEmpty() && mp4->tag())
            mp4->tag()->setItem("covr", list);
    }
    if (!file->save())
        return _(QStringLiteral("tag_not_writable"));
    return std::nullopt;
}

} // namespace selvane
