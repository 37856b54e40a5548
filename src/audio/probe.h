#pragma once

#include <QString>

namespace selvane {

// What the tool path needs to know about a file before decoding it.
struct StreamFacts {
    int rate = 44100;  // Hz
    int channels = 2;  // 1 for a mono stream, 2 for everything else
    int bitrate = 192; // kbit/s
};

// Reads the facts from ffmpeg's diagnostic text: only from the first audio
// stream line ("Stream #0:0: Audio: ..."), so a title, path or tag holding
// "mono" or "432 Hz" cannot mislead it. A bitrate missing there comes from
// the input's "Duration: …, bitrate: N kb/s" line. Facts found nowhere keep
// their defaults.
StreamFacts parse_probe_text(const QString& text);

// Runs the probe with `ffmpeg` on `source` and parses its standard error.
StreamFacts probe_stream(const QString& ffmpeg, const QString& source);

} // namespace selvane
