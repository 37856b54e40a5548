#include "audio/tempo_key.h"

#include "audio/audio_decode.h"
#include "audio/resample.h"

#include <QStringList>

#include <cmath>

namespace selvane {

QString TempoRange::text() const
{
    return QStringLiteral("%1-%2").arg(low).arg(high);
}

std::optional<TempoRange> tempo_range_from_text(QStringView text)
{
    QString t = text.toString();
    t.replace(QChar(0x2013), QLatin1Char('-'));
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    bool low_ok = false;
    bool high_ok = false;
    const TempoRange wanted{parts[0].trimmed().toInt(&low_ok), parts[1].trimmed().toInt(&high_ok)};
    if (!low_ok || !high_ok)
        return std::nullopt;
    for (const TempoRange& r : TEMPO_RANGES)
        if (r == wanted)
            return r;
    return std::nullopt;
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

std::optional<std::vector<float>> analysis_signal_of(std::optional<MonoAudio> audio)
{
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

std::optional<std::vector<float>> analysis_signal(const QString& path, double max_seconds)
{
    return analysis_signal_of(read_mono_prefix(path, max_seconds));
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

QString _detect_bpm(const QString& path, double max_seconds, TempoRange range)
{
    const auto signal = signal_or_none(path, max_seconds);
    return signal ? or_empty([&] { return tempo_of_signal(*signal, range); }) : QString();
}

QString _detect_key(const QString& path, double max_seconds)
{
    const auto signal = signal_or_none(path, max_seconds);
    return signal ? or_empty([&] { return key_of_signal(*signal); }) : QString();
}

TempoAndKey estimates_of_signal(const std::optional<std::vector<float>>& signal, TempoRange range)
{
    if (!signal)
        return {};
    return {or_empty([&] { return tempo_of_signal(*signal, range); }), or_empty([&] { return key_of_signal(*signal); })};
}

TempoAndKey detect_bpm_and_key(const QString& path, double max_seconds, TempoRange range)
{
    return estimates_of_signal(signal_or_none(path, max_seconds), range);
}

} // namespace selvane
