#include "audio/tempo_key.h"

#include "audio/audio_decode.h"
#include "audio/resample.h"

#include <cmath>

namespace selvane {

QString camelot_code(const QString& key)
{
    for (const CamelotEntry& e : _CAMELOT_MAP) {
        if (key == QLatin1StringView(e.key.data(), qsizetype(e.key.size())))
            return QString::fromLatin1(e.code.data(), qsizetype(e.code.size()));
    }
    return {};
}

double round_half_even(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1.0;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::optional<std::vector<float>> analysis_signal(const QString& path, double max_seconds)
{
    std::optional<MonoAudio> audio = read_mono_prefix(path, max_seconds);
    if (!audio)
        return std::nullopt;
    // A non-finite sample would poison every spectrum; treat it as a decode
    // failure rather than report a tempo or key made of it.
    for (float s : audio->samples) {
        if (!std::isfinite(s))
            return std::nullopt;
    }
    if (audio->sample_rate == ANALYSIS_RATE)
        return std::move(audio->samples);
    return resample_poly(audio->samples, ANALYSIS_RATE, audio->sample_rate);
}

namespace {

// Every stage may meet bad input or run out of memory; the estimators' callers
// only know "a result or none", so everything that escapes becomes none.
template <typename Estimate> QString or_empty(const Estimate& estimate)
{
    try {
        return estimate();
    } catch (...) {
        return {};
    }
}

std::optional<std::vector<float>> signal_or_none(const QString& path, double max_seconds)
{
    try {
        return analysis_signal(path, max_seconds);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QString _detect_bpm(const QString& path, double max_seconds)
{
    const auto signal = signal_or_none(path, max_seconds);
    return signal ? or_empty([&] { return tempo_of_signal(*signal); }) : QString();
}

QString _detect_key(const QString& path, double max_seconds)
{
    const auto signal = signal_or_none(path, max_seconds);
    return signal ? or_empty([&] { return key_of_signal(*signal); }) : QString();
}

TempoAndKey detect_bpm_and_key(const QString& path, double max_seconds)
{
    const auto signal = signal_or_none(path, max_seconds);
    if (!signal)
        return {};
    return {or_empty([&] { return tempo_of_signal(*signal); }), or_empty([&] { return key_of_signal(*signal); })};
}

} // namespace selvane
