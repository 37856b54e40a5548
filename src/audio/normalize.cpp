#include "audio/normalize.h"

#include "i18n/catalogue.h"
#include "audio/measure.h"
#include "audio/pcm_stream.h"
#include "audio/probe.h"
#include "audio/sample_spool.h"
#include "audio/source_scan.h"
#include "audio/tools.h"
#include "core/atomic_file.h"
#include "tags/copy_tags.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace selvane {

namespace {

// Measures through ffmpeg; logs the failure line and gives nothing when
// there is no ffmpeg or the decode fails.
std::optional<ToolMeasurement> measure_or_log(const QString& ffmpeg, const QString& src, const QString& name,
                                              const LogSink& log)
{
    try {
        return measure_with_tool(ffmpeg, src);
    } catch (const DecodeError& e) {
        log(failure_line(name, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// The second pass: every block gets the plan's gain; a limited plan meters
// the gained blocks again for the output loudness of its log line.
class GainSink {
public:
    GainSink(const GainPlan& plan, int channels, int rate) : plan_(plan), channels_(channels)
    {
        if (plan.limited)
            meter_.emplace(channels, rate);
    }
    void operator()(double* block, std::size_t frames)
    {
        apply_gain(plan_, block, frames * static_cast<std::size_t>(channels_));
        if (meter_)
            meter_->add(block, frames);
    }
    double output_loudness() const { return meter_ ? meter_->integrated() : plan_.loudness + plan_.gain_db; }

private:
    GainPlan plan_;
    int channels_;
    std::optional<LoudnessMeter> meter_;
};

// The plan of a measured file, or nothing after logging the [SKIP] line.
// An unlimited plan logs its [OK] line at once: it needs no second look.
std::optional<GainPlan> decide(const Measurement& m, const QString& name, double target, double ceiling,
                               const LogSink& log)
{
    const auto plan = plan_gain(m.loudness, m.raw_peak, target, ceiling);
    if (!plan)
        log(norm_skip_line(name));
    else if (!plan->limited)
        log(ok_line(name, plan->loudness, target, plan->gain_db));
    return plan;
}

void log_limited(const GainPlan& plan, const GainSink& gain, const QString& name, const LogSink& log)
{
    if (plan.limited)
        log(peak_limited_line(name, plan.loudness, gain.output_loudness(), plan.peak_db));
}

void open_or_throw(AtomicFile& out)
{
    QString error;
    if (!out.open(&error))
        throw std::runtime_error((_(QStringLiteral("log_file_not_writable")) + QStringLiteral(": ") + error).toStdString());
}

void commit_or_throw(AtomicFile& out)
{
    QString error;
    if (!out.commit(&error))
        throw std::runtime_error((_(QStringLiteral("log_file_not_writable")) + QStringLiteral(": ") + error).toStdString());
}

FileOutcome normalize_lossless(const QString& src, const QString& dst, const QString& name, double target,
                               double ceiling, const LogSink& log)
{
    SoundFileReader reader(src);
    // A FLAC source is decoded once: the first pass keeps its samples for the
    // second, which would otherwise decode the whole file again.
    const std::unique_ptr<SampleSpool> spool =
        reader.worth_spooling() ? SampleSpool::create(reader.channels()) : nullptr;
    const auto plan = decide(measure_reader(reader, spool.get()), name, target, ceiling, log);
    if (!plan)
        return FileOutcome::Skipped;
    const auto second_pass = [&](const FrameSink& sink) {
        if (spool && spool->usable())
            spool->replay(sink);
        else
            reader.for_each_block(sink);
    };

    AtomicFile out(dst);
    open_or_throw(out);
    Pcm16Writer writer(out.device()->handle(), dst, reader.rate(), reader.channels());
    GainSink gain(*plan, reader.channels(), reader.rate());
    // A write error must not cost the result line of a limited file, which
    // needs the whole pass: keep metering, report the error afterwards.
    std::optional<std::runtime_error> write_error;
    second_pass([&](double* block, std::size_t frames) {
        gain(block, frames);
        if (write_error)
            return;
        try {
            writer.write(block, frames);
        } catch (const std::runtime_error& e) {
            write_error = e;
        }
    });
    log_limited(*plan, gain, name, log);
    if (write_error)
        throw *write_error;
    writer.close();
    if (!carry_tags_or_log(src, out.temp_path(), name, log))
        return FileOutcome::Failed;
    commit_or_throw(out);
    return FileOutcome::Done;
}

FileOutcome normalize_with_tool(const QString& src, const QString& dst, const QString& name, double target,
                                double ceiling, const LogSink& log)
{
    const QString ffmpeg = FFMPEG();
    const auto measured = measure_or_log(ffmpeg, src, name, log);
    if (!measured)
        return FileOutcome::Failed;
    const StreamFacts& facts = measured->facts;
    const auto plan = decide(measured->measured, name, target, ceiling, log);
    if (!plan)
        return FileOutcome::Skipped;

    // ffmpeg writes the temporary file, whose extension is the destination's,
    // so the codec is the one that belongs to the destination.
    AtomicFile out(dst);
    open_or_throw(out);
    EncodeStream encode(ffmpeg, facts.rate, facts.channels, QString::number(facts.bitrate) + QLatin1Char('k'),
                        out.temp_path());
    GainSink gain(*plan, facts.channels, facts.rate);
    std::size_t fed = 0;
    const int decoded = decode_blocks(ffmpeg, src, facts.rate, facts.channels, [&](double* block, std::size_t frames) {
        gain(block, frames);
        encode.write(block, frames);
        fed += frames;
    });
    const int encoded = encode.finish();
    log_limited(*plan, gain, name, log);
    if (decoded != 0) {
        log(failure_line(name, _(QStringLiteral("log_decode_failed"))));
        return FileOutcome::Failed;
    }
    // ffmpeg may exit 0 although the disk filled up while it wrote.
    if (const auto fault = ffmpeg_output_fault(encoded, encode.report(), ffmpeg, out.temp_path(),
                                               static_cast<double>(fed) / facts.rate)) {
        log(failure_line(name, _(QStringLiteral("log_encode_failed"), {{QStringLiteral("err"), *fault}})));
        return FileOutcome::Failed;
    }
    if (!carry_tags_or_log(src, out.temp_path(), name, log))
        return FileOutcome::Failed;
    commit_or_throw(out);
    return FileOutcome::Done;
}

} // namespace

bool carry_tags_or_log(const QString& src, const QString& copy, const QString& name, const LogSink& log)
{
    if (const auto fault = carry_tags_to_copy(src, copy)) {
        log(failure_line(name, _(QStringLiteral("log_tags_not_carried"), {{QStringLiteral("err"), *fault}})));
        return false;
    }
    return true;
}

QString normalize_output_path(const QString& src, const QString& dst_dir)
{
    return QDir(dst_dir).filePath(QFileInfo(src).fileName());
}

FileOutcome normalize_audio(const QString& src, const QString& dst_dir, const LogSink& log, double target_lufs,
                            double max_true_peak)
{
    const QString name = QFileInfo(src).fileName();
    const QString dst = normalize_output_path(src, dst_dir);
    if (read_in_process(src))
        return normalize_lossless(src, dst, name, target_lufs, max_true_peak, log);
    return normalize_with_tool(src, dst, name, target_lufs, max_true_peak, log);
}

FileOutcome analyse_lufs(const QString& path, const LogSink& log, double target_lufs, double max_true_peak)
{
    const QString name = QFileInfo(path).fileName();
    Measurement m;
    if (file_suffix(name).toLower() == QStringLiteral(".wav")) {
        SoundFileReader reader(path);
        m = measure_reader(reader);
    } else {
        const auto decoded = measure_or_log(FFMPEG(), path, name, log);
        if (!decoded)
            return FileOutcome::Failed;
        m = decoded->measured;
    }
    if (std::isinf(m.loudness) && m.loudness < 0) {
        log(analyse_skip_line(name));
        return FileOutcome::Skipped;
    }
    log(analyse_line(name, m.loudness, m.raw_peak, target_lufs, max_true_peak));
    return FileOutcome::Done;
}

} // namespace selvane
