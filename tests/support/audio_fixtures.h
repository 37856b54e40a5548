#pragma once

#include <QList>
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

// A stand-in for ffmpeg in `dir`: every run is the real ffmpeg, but the run
// whose arguments include `marker` (as "pipe:0" marks the encode) finishes
// for real, then does `fault` (a shell command; $last is the output
// argument, $out its path) and exits 0.
QString fake_ffmpeg_after(const QString& dir, const QString& marker, const QString& fault);

// Ways an ffmpeg run exits 0 with a broken output, and the cause that the
// failure line must then give.
struct SilentFault {
    QString command; // for fake_ffmpeg_after
    QString cause;   // the start of the cause after the failure text
};
const QList<SilentFault>& silent_faults();

// File names as DJs have them: accents, Cyrillic, CJK, emoji, quotes, a
// colon (which ffmpeg would take for a protocol). Without extension.
const QStringList& dj_names();

// A tmpfs of `kib` KiB mounted on a fresh folder while the object lives, to
// fill a disk on purpose. Mounting needs root; when it fails, mounted() is
// false and skip_reason() says why.
class SmallDisk {
public:
    explicit SmallDisk(int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    const QString& skip_reason() const { return skip_reason_; }

private:
    QString path_;
    QString skip_reason_;
    bool mounted_ = false;
};

// Changes the working folder while the object lives.
class WorkingDir {
public:
    explicit WorkingDir(const QString& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    QString saved_;
};

} // namespace selvane::test
