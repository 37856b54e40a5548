#pragma once

// What a normalised or converted copy takes over from its source: the tags,
// the cover and every other frame, written into the new file before it takes
// its place, so a copy never comes out poorer than the track it was made
// from.

#include "tags/id3v2.h"
#include "tags/taglib_tags.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include <taglib/tpropertymap.h>

namespace selvane {

// Gives `copy` — a file just written from `source`, not yet in place — what
// the source carries, chosen by the copy's extension:
// - MP3 and WAV copies get an ID3 tag from this program's writer: from an MP3
//   or WAV source its whole tag (every frame, cover, lyrics and cue frames
//   included; the tag is written as a save would write it), from any other
//   source the fields and the front cover the general reader gives.
// - AIFF copies of an AIFF source get its ID3 chunk as it stands.
// - FLAC, Ogg and MP4 copies get the fields as the format's own comments
//   (TagLib), several values of a field as separate values, and the front
//   cover as a picture; a FLAC source hands over all its pictures. An MP4
//   copy gets the key as iTunes keeps it (a freeform "initialkey" atom) and
//   the tempo as the whole number its `tmpo` atom holds, rounded.
// - MP3 and WAV copies of another format hold several values as the record
//   does, joined by "/".
// Returns none when done (a source without tags gives nothing to do) or the
// reason the copy could not take them; such a copy must not take its place.
std::optional<QString> carry_tags_to_copy(const QString& source, const QString& copy);

// Internal steps, public for the tests.
// The pictures of a file read through TagLib (FLAC, Ogg, MP4, AIFF, ASF):
// all of a FLAC file's, else the front cover (or the first picture) alone.
std::vector<TaggedPicture> _taglib_pictures(const QString& path);
// Every field TagLib reads from `path`, with the record's non-empty fields
// laid over it under TagLib's names (the record is this program's reading of
// the same file and wins).
TagLib::PropertyMap _copy_properties(const QString& path, const TagRecord& record);
// Writes the fields and pictures into a TagLib-written file; an error text
// when it cannot.
std::optional<QString> _write_taglib_tags(const QString& path, const TagLib::PropertyMap& fields,
                                          const std::vector<TaggedPicture>& pictures);

} // namespace selvane
