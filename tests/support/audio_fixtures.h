#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace selvane::test {

// Interleaved samples of a generated signal.
struct Signal {
    int rate = 44100;
    int channels = 2;
    std::vector<double> samples;
};

// A sine of `seconds` at `amplitude` (linear) in every channel.
Signal sine(double seconds, double amplitude, int rate = 44100, int channels = 2, double freq = 997.0);
Signal silence(double seconds, int rate = 44100, int channels = 2);

// Writes with libsndfile; `format` is a full SF_FORMAT_* value.
void write_sound(const QString& path, const Signal& signal, int format);

struct SoundInfo {
    int rate = 0;
    int channels = 0;
    int format = 0; // SF_FORMAT_*
    Signal signal;
};
SoundInfo read_sound(const QString& path);

// Runs the system's ffmpeg with these arguments (quietly) and fails the test
// when it does not succeed.
void ffmpeg(const QStringList& args);
// ffmpeg's description of a file (its standard error for "-i path").
QString ffmpeg_describe(const QString& path);
// Decodes any file with ffmpeg to 32-bit floats at its own rate/channels.
std::vector<float> ffmpeg_decode_f32(const QString& path);

// Writes an executable shell script.
QString write_script(const QString& path, const QString& body);

} // namespace selvane::test
