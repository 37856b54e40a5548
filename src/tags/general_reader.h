#pragma once

// Tags and playing time of any audio format through TagLib, for the formats
// the own codec does not cover and as the tempo/key supplement of MP3 and WAV.

#include "core/file_access.h"
#include "tags/tag_record.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <taglib/fileref.h>

#include <functional>
#include <optional>

namespace selvane {

// The fourteen editor fields as TagLib sees them (empty when absent; energy
// and rating always empty; several values joined by "/", the tempo as the
// file holds it; see taglib_tags.h); none when TagLib cannot open the file.
std::optional<TagRecord> _tinytag_read(const QString& path);

// What a collection file tells of a track besides its tags. Unknown values
// stay as they are here.
struct AudioFacts {
    qint64 bytes = -1;     // the file's size
    double seconds = -1;   // playing time
    int bitrate = 0;       // kbit/s
    int sample_rate = 0;   // Hz
};
using AudioFactsSource = std::function<AudioFacts(const QString& path)>;

// Size, playing time, bit rate and sample rate of any audio file: an MP3's
// from its own frames (mp3_stream: the frames a decoder plays, a CBR file's
// own rate, a VBR file's average), everything else's from TagLib (an MP4's
// bit rate as its encoder declares it, mp4_bitrate).
AudioFacts read_audio_facts(const QString& path);

// Playing time in seconds, the MP3's from its own frames; none when unknown
// or zero.
std::optional<double> playing_seconds(const QString& path);

// Playing time as "m:ss" (minutes not wrapped into hours), or empty when
// unknown, zero or unreadable.
QString _get_duration(const QString& path);

// Calls `open` with TagLib's name for `path` (non-ASCII names included),
// the file's interrupted save settled first; answers what `open` answers.
template <class Open> auto _with_taglib_name(const QString& path, Open&& open)
{
#ifdef Q_OS_WIN
    return open(TagLib::FileName(reinterpret_cast<const wchar_t*>(ready_for_reading(path).utf16())));
#else
    const QByteArray encoded = QFile::encodeName(ready_for_reading(path));
    return open(TagLib::FileName(encoded.constData()));
#endif
}

// A TagLib handle on any path (non-ASCII names included), with or without
// its audio properties.
TagLib::FileRef _taglib_open(const QString& path, bool audio_properties);

// Whole seconds as "m:ss".
QString _format_duration(double seconds);

} // namespace selvane
