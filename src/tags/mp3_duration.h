#pragma once

// The playing time of an MP3 file from its own frames. A VBR file without a
// Xing header makes readers that estimate from the first frame's bit rate
// (TagLib among them) report a length far off (0:41 for a 59.7 s file).

#include <QIODevice>
#include <QString>

#include <optional>

namespace selvane {

// Seconds of MPEG audio in the stream: from the Xing/Info or VBRI header of
// the first frame when it counts the frames, otherwise by walking the frames
// from the first one to the last whole one. None when no run of MPEG audio
// frames is found (or a free-format bit rate, whose frames cannot be walked).
std::optional<double> _mp3_seconds(QIODevice& in);

// The same for a file; none when it cannot be read.
std::optional<double> mp3_seconds(const QString& path);

} // namespace selvane
