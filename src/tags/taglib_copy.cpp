#include "tags/copy_tags.h"

#include "i18n/catalogue.h"
#include "tags/general_reader.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace selvane {

namespace {

TagLib::String tstr(const QString& s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

TagLib::ByteVector tbytes(const QByteArray& b)
{
    return TagLib::ByteVector(b.constData(), static_cast<unsigned int>(b.size()));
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
        {"albumartist", {"ALBUMARTIST", "ALBUM ARTIST"}},
        {"date", {"DATE"}},
        {"tracknumber", {"TRACKNUMBER"}},
        {"genre", {"GENRE"}},
        {"bpm", {"BPM"}},
        {"key", {"INITIALKEY", "KEY"}},
        {"publisher", {"LABEL", "PUBLISHER", "TPUB"}},
        {"composer", {"COMPOSER"}},
        {"comment", {"COMMENT", "DESCRIPTION"}},
        {"rg_gain", {"REPLAYGAIN_TRACK_GAIN"}},
        {"rg_peak", {"REPLAYGAIN_TRACK_PEAK"}},
    };
    return table;
}

// The first non-blank value of the first of `names` that has one.
QString first_of(const TagLib::PropertyMap& map, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const auto it = map.find(name);
        if (it == map.end())
            continue;
        for (const TagLib::String& v : it->second) {
            if (const QString text = QString::fromUtf8(v.toCString(true)).trimmed(); !text.isEmpty())
                return text;
        }
    }
    return {};
}

const char* const MP4_KEY_ATOM = "----:com.apple.iTunes:initialkey";

// The fields as an MP4 file takes them: its `tmpo` atom holds a whole
// number, and TagLib would cut "128.5" to 128; rounded, it is 129.
TagLib::PropertyMap mp4_fields(const TagLib::PropertyMap& fields)
{
    TagLib::PropertyMap out = fields;
    if (!out.contains("BPM"))
        return out;
    bool ok = false;
    const double bpm = _tempo_as_held(first_of(fields, {"BPM"})).toDouble(&ok);
    if (ok && bpm > 0)
        out.replace("BPM", TagLib::StringList(TagLib::String::number(int(std::lround(bpm)))));
    else
        out.erase("BPM");
    return out;
}

} // namespace

std::vector<TaggedPicture> _taglib_pictures(const QString& path)
{
    const TagLib::FileRef ref = _taglib_tags_open(path);
    std::vector<TaggedPicture> all = _taglib_all_pictures(ref);
    if (dynamic_cast<TagLib::FLAC::File*>(ref.file()))
        return all;
    if (const auto front = _front_picture(all))
        return {*front};
    return {};
}

TagLib::PropertyMap _copy_properties(const QString& path, const TagRecord& record)
{
    TagLib::PropertyMap map = _taglib_properties(_taglib_tags_open(path));
    // A legacy Ogg cover goes over as a picture; its type alone would
    // describe nothing.
    map.erase("COVERARTMIME");
    for (const FieldName& field : field_names()) {
        const QString value = record.value(QLatin1String(field.key)).trimmed();
        if (value.isEmpty())
            continue;
        bool held = false;
        for (const char* name : field.names)
            held = held || (map.contains(name) && !map[name].isEmpty());
        // TagLib's own reading keeps a field's several values apart, where
        // the record joins them; the record fills what TagLib does not see
        // (the key of an MP4 freeform atom, an MP3's tag this program reads).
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
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file);
    file->setProperties(mp4 ? mp4_fields(fields) : fields);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (const TaggedPicture& p : pictures)
            flac->addPicture(flac_picture(p));
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(ref.tag())) {
        for (const TaggedPicture& p : pictures)
            xiph->addPicture(flac_picture(p));
    } else if (mp4 && mp4->tag()) {
        // MP4 keeps no picture types: readers take the first as the cover.
        std::vector<TaggedPicture> ordered = pictures;
        std::stable_partition(ordered.begin(), ordered.end(), [](const TaggedPicture& p) { return p.type == 3; });
        TagLib::MP4::CoverArtList list;
        for (const TaggedPicture& p : ordered)
            list.append(TagLib::MP4::CoverArt(mp4_format(p.mime), tbytes(p.data)));
        if (!list.isEmpty())
            mp4->tag()->setItem("covr", list);
        // TagLib's properties know no key in MP4; iTunes, Mixed In Key and
        // DJ programs read this atom.
        if (const QString key = first_of(fields, {"INITIALKEY", "KEY"}); !key.isEmpty())
            mp4->tag()->setItem(MP4_KEY_ATOM, TagLib::StringList(tstr(key)));
    }
    if (!file->save())
        return _(QStringLiteral("tag_not_writable"));
    return std::nullopt;
}

} // namespace selvane
