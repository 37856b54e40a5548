#include "editor/logic/replaygain.h"

#include "audio/loudness.h"
#include "audio/pcm_stream.h"
#include "audio/tools.h"
#include "i18n/catalogue.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace selvane {

QString rg_gain_text(double gain_db)
{
    // The sign follows the value, not its rounding: a gain just below zero
    // reads "-0.00". Negative zero is zero.
    const bool negative = gain_db < 0.0;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(gain_db), 'f', 2) +
           QStringLiteral(" dB");
}

QString rg_peak_text(double peak)
{
    return QString::number(peak, 'f', 6);
}

double round_peak(double peak)
{
    return std::round(peak * 1e6) / 1e6;
}

double file_loudness(const QString& path)
{
    SoundFileReader reader(path);
    LoudnessMeter meter(reader.channels(), reader.rate());
    std::size_t frames = 0;
    reader.for_each_block([&](double* block, std::size_t count) {
        meter.add(block, count);
        frames += count;
    });
    if (frames == 0)
        throw std::runtime_error("Leere Datei");
    return meter.integrated();
}

std::optional<double> peak_from_volume_detect(const QString& diagnostics)
{
    static const QString kMarker = QStringLiteral("max_volume");
    for (const QString& line : diagnostics.split(QLatin1Char('\n'))) {
        if (!line.contains(kMarker))
            continue;
        const qsizetype at = line.indexOf(QStringLiteral("max_volume:"));
        if (at < 0)
            return std::nullopt;
        QString number = line.mid(at + 11);
        number.remove(QStringLiteral("dB"));
        bool ok = false;
        const double level = number.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return round_peak(std::pow(10.0, level / 20.0));
    }
    return 0.0;
}

double track_peak(const QString& ffmpeg, const QString& path, double loudness, double gain_db, int timeout_ms)
{
    if (!ffmpeg.isEmpty()) {
        try {
            ToolRunOptions options;
            options.timeout_ms = timeout_ms;
            const ToolResult run = run_tool(ffmpeg, ffmpeg_args::volume_detect(path), options);
            if (const std::optional<double> peak = peak_from_volume_detect(run.err_text()))
                return *peak;
        } catch (const ToolError&) {
            // Not started or out of time: the estimate below.
        }
    }
    return round_peak(std::min(1.0, std::pow(10.0, (loudness + gain_db) / 20.0)));
}

QString replaygain_ok_line(const QString& name, double gain_db, double peak)
{
    return QStringLiteral("  ✓ ") + name + QStringLiteral(": ") + rg_gain_text(gain_db) + QStringLiteral(" | Peak ") +
           QString::number(peak, 'f', 4) + QLatin1Char('\n');
}

FileOutcome replaygain_file(const QString& path, const QString& ffmpeg, const LogSink& log, WriteTally& tally)
{
    const FileOutcome outcome = with_failure_line(path, log, [&] {
        const double loudness = file_loudness(path);
        // No block passes the gates: the gain would be infinite, and any
        // finite stand-in would be a made-up value in the tag.
        if (std::isinf(loudness))
            throw std::runtime_error("Stille — keine Lautheit messbar, ReplayGain nicht geschrieben");
        const double gain = RG_REF - loudness;
        const double peak = track_peak(ffmpeg, path, loudness, gain);
        const TagSaveResult saved = require_saved(write_fields(
            path, {{QStringLiteral("rg_gain"), rg_gain_text(gain)}, {QStringLiteral("rg_peak"), rg_peak_text(peak)}}));
        log(with_writer_note(replaygain_ok_line(QFileInfo(path).fileName(), gain, peak), saved));
        return FileOutcome::Done;
    });
    tally.count(outcome, path);
    return outcome;
}

FileOperation replaygain_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg)
{
    return [tally = std::move(tally), ffmpeg](const QString& path, const LogSink& log) {
        return replaygain_file(path, ffmpeg, log, *tally);
    };
}

QString replaygain_summary(const WriteTally& tally)
{
    QString text = _(QStringLiteral("log_rg_done"), {{QStringLiteral("ok"), tally.ok()}});
    if (tally.errors() > 0)
        text += _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), tally.errors()}});
    return text + QLatin1Char('\n');
}

} // namespace selvane
