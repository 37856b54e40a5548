#pragma once

// The bit rate an MP4 audio file (M4A, AAC in MP4) declares for its sound
// track: the average bit rate its encoder writes into the track's decoder
// configuration (esds), the figure ffprobe and iTunes show. TagLib reads the
// same field but rounds it up by one (128000 bit/s gives 129 kbit/s, a
// 256 kbit/s iTunes file 257).

#include <QIODevice>
#include <QString>

#include <optional>

namespace selvane {

// Whether the path names an MP4 audio file by its extension (.m4a, .mp4,
// .m4b, .m4p), as TagLib picks its reader.
bool mp4_audio_path(const QString& path);

// The declared average of the first sound track's AAC stream in kbit/s,
// rounded; none when the file has no such declaration (ALAC, a zero field,
// no sound track, not MP4).
std::optional<int> _mp4_average_kbps(QIODevice& in);
std::optional<int> mp4_average_kbps(const QString& path);

} // namespace selvane
