#pragma once

// Tags and playing time of any audio format through TagLib, for the formats
// the own codec does not cover and as the tempo/key supplement of MP3 and WAV.

#include "tags/tag_record.h"

#include <QString>

#include <taglib/fileref.h>

#include <optional>

namespace selvane {

// The fourteen editor fields as TagLib sees them (empty when absent; energy
// and rating always empty); none when TagLib cannot open the file.
std::optional<TagRecord> _tinytag_read(const QString& path);

// A tempo text as a whole number of beats ("127.9" gives "127"); empty for
// anything that is not a finite number.
QString _whole_bpm(const QString& text);

// Playing time as "m:ss" (minutes not wrapped into hours), or empty when
// unknown, zero or unreadable.
QString _get_duration(const QString& path);

// A TagLib handle on any path (non-ASCII names included), with or without
// its audio properties.
TagLib::FileRef _taglib_open(const QString& path, bool audio_properties);

// Whole seconds as "m:ss".
QString _format_duration(double seconds);

} // namespace selvane
