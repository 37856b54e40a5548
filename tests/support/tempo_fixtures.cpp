#include "support/tempo_fixtures.h"

#include "support/test_support.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace selvane::test {

namespace {

double hash_noise(std::uint64_t i)
{
    std::uint64_t h = (i * 2654435761ULL) & 0xFFFFFFFFULL;
    h ^= h >> 16;
    h = (h * 0x45D9F3BULL) & 0xFFFFFFFFULL;
    h ^= h >> 16;
    return double(h) / 2147483648.0 - 1.0;
}

template <typename Sample>
void write_frames(const QString& path, const std::vector<Sample>& frames, int channels, int rate, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error(std::string("cannot write test audio: ") + sf_strerror(nullptr));
    const sf_count_t count = sf_count_t(frames.size() / std::size_t(channels));
    sf_count_t written = 0;
    if constexpr (std::is_same_v<Sample, float>)
        written = sf_writef_float(f, frames.data(), count);
    else
        written = sf_writef_short(f, frames.data(), count);
    sf_close(f);
    if (written != count)
        throw std::runtime_error("short write of test audio");
}

} // namespace

std::vector<std::int16_t> synth_frames(const SynthTrack& track)
{
    const auto n = std::size_t(double(track.rate) * track.seconds);
    const auto period = std::size_t(std::floor(60.0 * track.rate / track.bpm + 0.5));
    std::vector<std::int16_t> frames(n * std::size_t(track.channels));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / track.rate;
        double tone = 0.0;
        for (int note : track.notes)
            tone += std::sin(2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (note - 69) / 12.0) * t);
        tone *= 0.5 / double(track.notes.size());
        const double click = 0.6 * hash_noise(i) * std::exp(-double(i % period) / (0.01 * track.rate));
        for (int c = 0; c < track.channels; ++c) {
            const double v = c == 0 ? tone + click : tone;
            const double q = std::clamp(std::floor(v * 16384.0 + 0.5), -32768.0, 32767.0);
            frames[i * std::size_t(track.channels) + std::size_t(c)] = std::int16_t(q);
        }
    }
    return frames;
}

std::vector<float> drum_frames(const DrumTrack& track)
{
    const auto n = std::size_t(double(track.rate) * track.seconds);
    const double beat = 60.0 / track.bpm;
    std::vector<float> frames(n * std::size_t(track.channels));
    for (std::size_t i = 0; i < n; ++i) {
        const double beats = double(i) / track.rate / beat;
        const double index = std::floor(beats);
        const double since = (beats - index) * beat;
        double since_kick = since;
        if (track.two_step) {
            const double in_bar = std::fmod(beats, 4.0);
            since_kick = (in_bar - (in_bar >= 2.5 ? 2.5 : 0.0)) * beat;
        }
        const double kick_hz = 50.0 + 90.0 * std::exp(-since_kick / 0.03);
        double v = 0.8 * std::sin(2.0 * std::numbers::pi * kick_hz * since_kick) * std::exp(-since_kick / 0.15);
        if (track.backbeat && std::fmod(index, 2.0) == 1.0)
            v += 0.35 * hash_noise(i) * std::exp(-since / 0.08);
        for (int c = 0; c < track.channels; ++c)
            frames[i * std::size_t(track.channels) + std::size_t(c)] = float(std::clamp(v, -1.0, 1.0));
    }
    return frames;
}

void write_audio(const QString& path, const std::vector<std::int16_t>& frames, int channels, int rate, int format)
{
    write_frames(path, frames, channels, rate, format);
}

void write_audio(const QString& path, const std::vector<float>& frames, int channels, int rate, int format)
{
    write_frames(path, frames, channels, rate, format);
}

Reference read_reference(const QString& path)
{
    const QByteArray text = read_file(path);
    Reference ref;
    for (const QByteArray& line : text.split('\n')) {
        QStringList parts = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString item = parts.takeFirst();
        ref.insert(item, parts);
    }
    return ref;
}

std::vector<double> reference_numbers(const Reference& ref, const QString& item)
{
    std::vector<double> out;
    for (const QString& v : ref.value(item))
        out.push_back(v.toDouble());
    return out;
}

} // namespace selvane::test
