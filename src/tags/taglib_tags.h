#pragma once

// The formats read through TagLib (FLAC, Ogg Vorbis and Opus, MP4, AIFF,
// ASF, ADTS streams) as their own taggers write them: several values of a
// field, tempos with decimals, the key where iTunes and Windows keep it, and
// the embedded pictures.

#include "tags/id3v2.h"
#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/tstringlist.h>

#include <optional>
#include <vector>

namespace selvane {

// An embedded picture as TagLib-read formats hold it.
struct TaggedPicture {
    int type = 3; // the ID3/FLAC picture type; 3 is the front cover
    QString mime;
    QString description;
    QByteArray data;
};

// A handle on a file's tags: TagLib's own choice by the extension, and an
// ADTS stream (".aac"), which TagLib's file reference does not open, read
// for the ID3v2 or APE tag in front of or behind it.
TagLib::FileRef _taglib_tags_open(const QString& path);

// TagLib's properties of an opened file with what they leave out of the
// formats' own places: an ASF file's further artists ("Author" attributes)
// and the key of an MP4 freeform atom or ASF "WM/InitialKey" as
// INITIALKEY. Empty when the reference holds no file.
TagLib::PropertyMap _taglib_properties(const TagLib::FileRef& ref);

// Several values of one field as one text, joined by "/" as an ID3v2.3
// frame holds them and as the ID3 reader joins a version-4 frame's values;
// empty values are left out.
QString _joined_values(const TagLib::StringList& values);

// The fourteen editor fields of an opened file (energy and rating empty);
// none when the reference holds no file.
std::optional<TagRecord> _taglib_record(const TagLib::FileRef& ref);

// Every picture the file embeds, in the file's order: FLAC picture blocks
// (and those of its Vorbis comment), Ogg METADATA_BLOCK_PICTURE and legacy
// COVERART comments, MP4 `covr` images (taken as front covers, the atom
// keeps no type), the APIC frames of an AIFF's or ADTS stream's ID3v2 tag,
// ASF `WM/Picture` attributes. A MIME type the file does not name ("image/"
// of a legacy comment) is told from the image's signature.
std::vector<TaggedPicture> _taglib_all_pictures(const TagLib::FileRef& ref);

// The front cover among `all` (picture type 3), else the first picture of
// type "other" (0); nothing for a file with neither (a back cover alone is no
// cover). The MP3 reader chooses the same way.
std::optional<TaggedPicture> _front_picture(const std::vector<TaggedPicture>& all);

// The cover a TagLib-read file shows: its front cover, else its first
// picture; none when it has no picture or cannot be read.
Cover _taglib_cover(const QString& path);

} // namespace selvane
