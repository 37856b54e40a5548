// Peak memory of the preview player while it plays a long file.
//
//   bench_player_memory [--minutes N] [--speed X] [--keep PATH]
//
// Writes an N-minute (default 120) 44.1 kHz stereo 16-bit WAV, then plays it
// through the player's streaming path: the file is opened as the player opens
// it, and its frames are pulled in device-sized slices until the end. With a
// default output device the sound goes to PortAudio as in the program;
// without one (a headless machine) a thread pulls the same ring like the
// device's callback would, at X times real time (default: as fast as the
// reader keeps up, 0). Prints the process's peak resident size before and
// after playing, and what decoding the file whole would have taken.
#include "editor/logic/player_output.h"
#include "editor/logic/player_stream.h"
#include "editor/logic/portaudio_library.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace selvane;

namespace {

double status_mib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0; // kB
    return -1.0;
}

bool write_long_wav(const QString& path, double minutes)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const long long total = static_cast<long long>(minutes * 60.0 * info.samplerate);
    std::vector<float> block(2 * 65536);
    for (long long done = 0; done < total;) {
        const long long n = std::min<long long>(65536, total - done);
        for (long long i = 0; i < n; ++i) {
            const double t = double(done + i) / info.samplerate;
            block[2 * i] = float(0.3 * std::sin(2 * M_PI * 440.0 * t));
            block[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 554.37 * t));
        }
        sf_writef_float(file, block.data(), n);
        done += n;
    }
    return sf_close(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double minutes = 120.0;
    double speed = 0.0;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--minutes"))
            minutes = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--speed"))
            speed = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    QTemporaryDir tmp;
    const QString path = keep.isEmpty() ? QDir(tmp.path()).filePath(QStringLiteral("Ночной экспресс – 2h Mix 🎧.wav")) : keep;
    if (!QFile::exists(path) && !write_long_wav(path, minutes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double before = status_mib("VmHWM");

    const auto library = PortAudioLibrary::load();
    const bool device = library->available() && library->has_output_device();
    PlayerStream stream(path);
    if (!stream.ok()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    stream.restart();
    long long pulled = 0;
    if (device) {
        auto output = make_portaudio_output(library);
        if (!output->start(stream))
            return 1;
        while (!stream.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        output->stop();
        pulled = stream.frames();
    } else {
        // The device's callback, stood in for: 512-frame slices, paced at
        // `speed` times real time when asked.
        constexpr std::size_t kSlice = 512;
        std::thread device_thread([&] {
            std::vector<float> out(kSlice * 2);
            const auto t0 = std::chrono::steady_clock::now();
            while (!stream.finished()) {
                pulled += static_cast<long long>(stream.pull(out.data(), kSlice));
                if (speed > 0) {
                    const auto due = t0 + std::chrono::duration<double>(double(pulled) / stream.rate() / speed);
                    std::this_thread::sleep_until(due);
                }
            }
        });
        device_thread.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stream.halt();

    const double whole_mib = double(stream.frames()) * stream.channels() * sizeof(float) / (1024.0 * 1024.0);
    std::printf("file: %.1f min, %d Hz, %d channels, %lld frames (%s)\n", stream.duration() / 60.0, stream.rate(),
        stream.channels(), stream.frames(), device ? "PortAudio device" : "no device: callback driven by a thread");
    std::printf("frames played: %lld of %lld in %.1f s\n", pulled, stream.frames(), seconds);
    std::printf("peak resident before playing: %.1f MiB\n", before);
    std::printf("peak resident after playing:  %.1f MiB\n", status_mib("VmHWM"));
    std::printf("decoding whole as 32-bit float would hold: %.0f MiB\n", whole_mib);
    return pulled == stream.frames() ? 0 : 2;
}
