#include "audio/measure.h"

#include "i18n/catalogue.h"
#include "audio/loudness.h"
#include "audio/pcm_stream.h"
#include "audio/sample_spool.h"
#include "audio/source_scan.h"

#include <QFileInfo>

#include <algorithm>

namespace selvane {

namespace {

// Meters blocks, keeps their raw sample peak and counts their frames.
class MeasureSink {
public:
    MeasureSink(int channels, int rate) : meter_(channels, rate), channels_(channels) {}
    void operator()(const double* block, std::size_t frames)
    {
        meter_.add(block, frames);
        peak_ = std::max(peak_, block_peak(block, frames * static_cast<std::size_t>(channels_)));
        frames_ += frames;
    }
    Measurement result() const { return {meter_.integrated(), peak_, frames_}; }

private:
    LoudnessMeter meter_;
    int channels_;
    double peak_ = 0.0;
    std::size_t frames_ = 0;
};

} // namespace

bool read_in_process(const QString& path)
{
    return NORM_LOSSLESS().contains(file_suffix(QFileInfo(path).fileName()).toLower());
}

Measurement measure_reader(SoundFileReader& reader, SampleSpool* spool, const FrameSink& also)
{
    MeasureSink measure(reader.channels(), reader.rate());
    reader.for_each_block([&](double* block, std::size_t frames) {
        measure(block, frames);
        if (spool)
            spool->append(block, frames);
        if (also)
            also(block, frames);
    });
    return measure.result();
}

ToolMeasurement measure_with_tool(const QString& ffmpeg, const QString& path)
{
    // The probe and the decode below open the file through file_access.
    if (ffmpeg.isEmpty())
        throw DecodeError(_(QStringLiteral("log_ffmpeg_not_found")).toStdString());
    const StreamFacts facts = probe_stream(ffmpeg, path);
    MeasureSink measure(facts.channels, facts.rate);
    if (decode_blocks(ffmpeg, path, facts.rate, facts.channels,
                      [&](double* block, std::size_t frames) { measure(block, frames); }) != 0)
        throw DecodeError(_(QStringLiteral("log_decode_failed")).toStdString());
    return {facts, measure.result()};
}

Measurement measure_audio(const QString& path, const QString& ffmpeg)
{
    if (read_in_process(path)) {
        SoundFileReader reader(path);
        return measure_reader(reader);
    }
    return measure_with_tool(ffmpeg, path).measured;
}

TrackPass measure_track(const QString& path, const QString& ffmpeg, double prefix_seconds)
{
    std::optional<SoundFileReader> reader;
    try {
        reader.emplace(path);
    } catch (const std::runtime_error&) {
        if (read_in_process(path))
            throw;
    }
    if (!reader)
        return {measure_with_tool(ffmpeg, path).measured, std::nullopt};
    if (prefix_seconds <= 0.0)
        return {measure_reader(*reader), std::nullopt};
    MonoPrefix prefix(reader->rate(), reader->channels(), reader->frames(), prefix_seconds);
    const Measurement levels =
        measure_reader(*reader, nullptr, [&](const double* block, std::size_t frames) { prefix.add(block, frames); });
    if (!prefix.usable())
        return {levels, std::nullopt};
    return {levels, prefix.take()};
}

} // namespace selvane
