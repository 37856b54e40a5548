#pragma once
// Audio files of a known integrated loudness for the analysis tools' tests.
#include "editor/logic/replaygain.h"
#include "support/audio_fixtures.h"
#include "support/tempo_fixtures.h"

#include <QString>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace selvane::test {

inline constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// A stereo 997 Hz tone that measures `lufs`: written once, measured, and
// written again scaled by the difference (loudness follows the level
// exactly in a float file).
inline QString tone_at(const QString& dir, const QString& name, double lufs, int format = kFloatWav,
                       double seconds = 3.0)
{
    const QString path = dir + QLatin1Char('/') + name;
    write_sound(path, sine(seconds, 0.1), kFloatWav);
    const double measured = file_loudness(path);
    write_sound(path, sine(seconds, 0.1 * std::pow(10.0, (lufs - measured) / 20.0)), format);
    return path;
}

// A chord with clicks: tempo 120 and key C.
inline QString click_wav(const QString& dir, const QString& name, double seconds = 4.0)
{
    const QString path = dir + QLatin1Char('/') + name;
    const SynthTrack track{44100, 2, seconds, 120, {48, 60, 64, 67}};
    write_audio(path, synth_frames(track), track.channels, track.rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return path;
}

// The largest absolute sample of the file as libsndfile reads it: the peak
// ReplayGain writes for a file read in-process.
inline double sample_peak(const QString& path)
{
    double peak = 0;
    for (const double s : read_sound(path).signal.samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace selvane::test
