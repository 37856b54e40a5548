#pragma once

// The playing time and bit rate of an MP3 file from its own frames. A VBR
// file without a Xing header makes readers that estimate from the first
// frame's bit rate (TagLib among them) report a length far off (0:41 for a
// 59.7 s file) and that frame's rate; a file cut short keeps a Xing header
// that counts the frames it no longer holds (1:00 for 23.7 s); and a rate
// taken as the file's bytes over its time counts the tags and the Xing frame
// as audio (321 kbit/s for a CBR 320 file of ten seconds).

#include <QIODevice>
#include <QString>

#include <optional>

namespace selvane {

struct Mp3Stream {
    double seconds = 0;  // what a decoder plays: the audio frames present
    qint64 frames = 0;   // audio frames; a Xing/Info or VBRI frame is none
    int sample_rate = 0; // Hz, the first audio frame's
    // kbit/s: a constant rate as every frame's header gives it, otherwise
    // the average over the audio frames, rounded.
    int kbps = 0;
    bool constant = false; // one bit rate in every frame (an "Info" header says so)
};

// The MPEG audio stream of an MP3: frame count and bit rate from the
// Xing/Info or VBRI header of the first frame when it counts the frames and
// bytes and the file holds all of those bytes, otherwise by walking the
// frames from the first one to the last whole one (a file without such a
// header, or cut short). None when no run of MPEG audio frames is found (or
// a free-format bit rate, whose frames cannot be walked).
std::optional<Mp3Stream> _mp3_stream(QIODevice& in);
// The same for a file; none when it cannot be read.
std::optional<Mp3Stream> mp3_stream(const QString& path);

// Seconds of MPEG audio in the stream, as _mp3_stream gives them.
std::optional<double> _mp3_seconds(QIODevice& in);
// The same for a file; none when it cannot be read.
std::optional<double> mp3_seconds(const QString& path);

} // namespace selvane
