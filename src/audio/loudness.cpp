#include "audio/loudness.h"

#include "i18n/catalogue.h"

#include <ebur128.h>

#include <cmath>
#include <stdexcept>

namespace selvane {

const QStringList& NORM_LOSSLESS()
{
    static const QStringList list{QStringLiteral(".wav"), QStringLiteral(".aif"), QStringLiteral(".aiff"),
                                  QStringLiteral(".flac")};
    return list;
}

const QStringList& NORM_LOSSY()
{
    static const QStringList list{QStringLiteral(".mp3"), QStringLiteral(".ogg"), QStringLiteral(".m4a"),
                                  QStringLiteral(".aac"), QStringLiteral(".opus")};
    return list;
}

const QStringList& NORM_EXTS()
{
    static const QStringList list = [] {
        QStringList all = NORM_LOSSLESS() + NORM_LOSSY();
        all.sort();
        return all;
    }();
    return list;
}

const QStringList& AUDIO_EXTS()
{
    static const QStringList list{QStringLiteral("mp3"), QStringLiteral("wav"),  QStringLiteral("flac"),
                                  QStringLiteral("ogg"), QStringLiteral("m4a"),  QStringLiteral("aac"),
                                  QStringLiteral("wma"), QStringLiteral("aiff"), QStringLiteral("opus")};
    return list;
}

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter) // libebur128 does not accept a null state here
            ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(int channels, int rate) : state_(std::make_unique<State>())
{
    if (channels > 0 && rate > 0)
        state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    if (!state_->meter) {
        throw std::runtime_error(
            _(QStringLiteral("log_loudness_unmeasurable"), {{QStringLiteral("n"), channels}, {QStringLiteral("rate"), rate}})
                .toStdString());
    }
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const double* interleaved, std::size_t frames)
{
    if (frames == 0)
        return;
    if (ebur128_add_frames_double(state_->meter, interleaved, frames) != EBUR128_SUCCESS)
        throw std::runtime_error(_(QStringLiteral("log_loudness_failed")).toStdString());
}

double LoudnessMeter::integrated() const
{
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS)
        throw std::runtime_error(_(QStringLiteral("log_loudness_failed")).toStdString());
    return lufs;
}

double block_peak(const double* samples, std::size_t count)
{
    // Four running maxima: one chain of dependent comparisons would bound
    // the speed of a pass that runs over every decoded sample. A NaN never
    // wins, as with std::max.
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double a = std::fabs(samples[i + k]);
            p[k] = a > p[k] ? a : p[k];
        }
    }
    for (; i < count; ++i) {
        const double a = std::fabs(samples[i]);
        p[0] = a > p[0] ? a : p[0];
    }
    return std::max(std::max(p[0], p[1]), std::max(p[2], p[3]));
}

namespace {

double to_db(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : -HUGE_VAL;
}

double from_db(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace

std::optional<GainPlan> plan_gain(double loudness, double raw_peak, double target_lufs, double max_true_peak)
{
    if (std::isinf(loudness) && loudness < 0)
        return std::nullopt;
    GainPlan plan;
    plan.loudness = loudness;
    plan.gain_db = target_lufs - loudness;
    plan.gain = from_db(plan.gain_db);
    plan.peak_db = to_db(raw_peak * plan.gain);
    if (plan.peak_db > max_true_peak) {
        plan.limited = true;
        plan.limit_gain = from_db(max_true_peak - plan.peak_db);
    }
    return plan;
}

void apply_gain(const GainPlan& plan, double* samples, std::size_t count)
{
    if (plan.limited) {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = (samples[i] * plan.gain) * plan.limit_gain;
    } else {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] *= plan.gain;
    }
}

QString level_text(double value)
{
    // Always a decimal point: the C library's printf would follow the
    // system's LC_NUMERIC ("-14,0" under a German locale). The log lines have
    // always rounded an exact tie of the binary value to the even digit
    // (6.25 -> "6.2", as printf does); QString::number rounds every other
    // value to the nearest, but ties away from zero, so those are settled
    // here. Only multiples of 0.25 with an odd quarter are such ties.
    if (std::isfinite(value) && std::fabs(std::fmod(value * 4.0, 2.0)) == 1.0) {
        const double tenths = value * 10.0; // exact: an odd multiple of 2.5
        value = 2.0 * std::round(tenths / 2.0) / 10.0;
    }
    return QString::number(value, 'f', 1);
}

QString gain_text(double value)
{
    const QString text = level_text(value);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

QString ok_line(const QString& name, double loudness, double target, double gain_db)
{
    return _(QStringLiteral("log_line_ok"), {{QStringLiteral("name"), name},
                                             {QStringLiteral("lufs"), level_text(loudness)},
                                             {QStringLiteral("tl"), level_text(target)},
                                             {QStringLiteral("gain"), gain_text(gain_db)}});
}

QString peak_limited_line(const QString& name, double loudness, double output_loudness, double peak_db)
{
    return _(QStringLiteral("log_line_peak_limited"), {{QStringLiteral("name"), name},
                                                       {QStringLiteral("lufs"), level_text(loudness)},
                                                       {QStringLiteral("out"), level_text(output_loudness)},
                                                       {QStringLiteral("peak"), level_text(peak_db)}});
}

QString norm_skip_line(const QString& name)
{
    return _(QStringLiteral("log_line_norm_skip"), {{QStringLiteral("name"), name}});
}

QString analyse_skip_line(const QString& name)
{
    return _(QStringLiteral("log_line_analyse_skip"), {{QStringLiteral("name"), name}});
}

QString analyse_line(const QString& name, double loudness, double raw_peak, double target, double max_true_peak)
{
    const double peak_db = to_db(raw_peak);
    const double gain_db = target - loudness;
    QString line = _(QStringLiteral("log_line_analyse"), {{QStringLiteral("name"), name},
                                                          {QStringLiteral("lufs"), level_text(loudness)},
                                                          {QStringLiteral("peak"), level_text(peak_db)},
                                                          {QStringLiteral("gain"), gain_text(gain_db)}});
    if (peak_db + gain_db > max_true_peak)
        line += _(QStringLiteral("log_line_analyse_limited"),
                  {{QStringLiteral("gain"), gain_text(max_true_peak - peak_db)}});
    return line + QLatin1Char('\n');
}

QString failure_line(const QString& name, const QString& what)
{
    return _(QStringLiteral("log_error_file"), {{QStringLiteral("name"), name}, {QStringLiteral("exc"), what}});
}

std::optional<SampleMatrix> _apply_lufs_gain(SampleMatrix data, int rate, const QString& src_name, double target_lufs,
                                             double max_true_peak, const LogSink& log)
{
    LoudnessMeter meter(data.channels, rate);
    meter.add(data.samples.data(), data.frames());
    const auto plan =
        plan_gain(meter.integrated(), block_peak(data.samples.data(), data.samples.size()), target_lufs, max_true_peak);
    if (!plan) {
        log(norm_skip_line(src_name));
        return std::nullopt;
    }
    apply_gain(*plan, data.samples.data(), data.samples.size());
    if (plan->limited) {
        LoudnessMeter again(data.channels, rate);
        again.add(data.samples.data(), data.frames());
        log(peak_limited_line(src_name, plan->loudness, again.integrated(), plan->peak_db));
    } else {
        log(ok_line(src_name, plan->loudness, target_lufs, plan->gain_db));
    }
    return data;
}

} // namespace selvane
