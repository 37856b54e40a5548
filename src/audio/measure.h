#pragma once
// One decoded pass over a file into the loudness meter and the sample peak,
// routed the one way the engine reads files: lossless containers in-process
// through libsndfile, everything else decoded by ffmpeg as 32-bit floats.
// Shared by normalisation, the loudness analysis and ReplayGain.
#include "audio/audio_decode.h"
#include "audio/pcm_stream.h"
#include "audio/probe.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <stdexcept>

namespace selvane {

class SampleSpool;
class SoundFileReader;

// What one pass over the decoded samples gives.
struct Measurement {
    double loudness = 0;    // integrated, LUFS; minus infinity when no block passes the gates
    double raw_peak = 0;    // largest absolute sample as decoded; above 1.0 where the decode overshoots
    std::size_t frames = 0; // frames seen
};

// A file that could not be decoded: no ffmpeg for a file that needs it, or
// the decode ended in failure. what() is the reason for the file's line.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for a file read in-process with libsndfile (an extension of
// NORM_LOSSLESS, in any letter case); every other file is decoded by ffmpeg.
bool read_in_process(const QString& path);

// Every frame of `reader` from the start, block by block, into the meter and
// the peak; with a spool, every block is kept there as well, and `also` sees
// every block after them. Throws as the reader does.
Measurement measure_reader(SoundFileReader& reader, SampleSpool* spool = nullptr, const FrameSink& also = {});

// A file measured through ffmpeg, with the probe's facts for later runs.
struct ToolMeasurement {
    StreamFacts facts;
    Measurement measured;
};

// Probes `path` with `ffmpeg` and measures its decode as 32-bit floats at the
// probed rate and channel count, block by block. Throws DecodeError
// ("ffmpeg nicht gefunden") when `ffmpeg` is empty and ("Dekodierung
// fehlgeschlagen") when the decode does not succeed; ToolError when ffmpeg
// cannot be started.
ToolMeasurement measure_with_tool(const QString& ffmpeg, const QString& path);

// One pass over the file, routed by read_in_process; `ffmpeg` may be empty,
// which only lossless files survive. Throws as the two paths do.
Measurement measure_audio(const QString& path, const QString& ffmpeg);

// One decode of a whole track for everything taken from it: its levels and,
// on the way, the mono prefix tempo and key are estimated from.
struct TrackPass {
    Measurement levels;
    // The first prefix_seconds mixed down as read_mono_prefix mixes them;
    // none when none was asked for or the file went through ffmpeg.
    std::optional<MonoAudio> prefix;
};

// Every file libsndfile opens (lossless containers, MP3, Ogg) is decoded
// in-process, so the prefix holds the very samples the tempo and key
// analysis reads; any other goes through ffmpeg as measure_with_tool reads
// it, and has no prefix, as the analysis cannot read it either. A file with
// a lossless extension that libsndfile cannot open fails as in
// measure_audio. Throws as the two paths do.
TrackPass measure_track(const QString& path, const QString& ffmpeg, double prefix_seconds = 0.0);

} // namespace selvane
