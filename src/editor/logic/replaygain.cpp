/*
 * Turns a file's measured loudness and peak into ReplayGain tag fields and log text. For one file,
 * the levels are measured, converted to a gain and a peak, formatted as text, written to the tags
 * and only then reported. Measuring and converting signal failure by throwing, and replaygain_file
 * runs both inside with_failure_line. The tally is the only state carried from file to file.
 */
#include "editor/logic/replaygain.h"

#include "audio/pcm_stream.h"
#include "i18n/catalogue.h"

#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace selvane {

QString rg_gain_text(double gain_db)
{
    // The sign follows the value, not its rounding: a gain just below zero
    // reads "-0.00". Negative zero is zero.
    const bool negative = gain_db < 0.0;
    // The sign is already chosen, so the number goes in without its own: -2.1 gives "-" and
    // "2.10", not "--2.10".
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(gain_db), 'f', 2) +
           QStringLiteral(" dB");
}

QString rg_peak_text(double peak)
{
    return QString::number(peak, 'f', 6);
}

namespace {

// Hands the measurement back unchanged, so callers can check and use it in one expression.
Measurement non_empty(const Measurement& m)
{
    if (m.frames == 0)
        throw std::runtime_error(_(QStringLiteral("log_rg_empty_file")).toStdString());
    return m;
}

} // namespace

double file_loudness(const QString& path)
{
    SoundFileReader reader(path);
    return non_empty(measure_reader(reader)).loudness;
}

Measurement track_levels(const QString& path, const QString& ffmpeg)
{
    return non_empty(measure_track(path, ffmpeg).levels);
}

ReplayGainValues replaygain_values(const Measurement& levels)
{
    // Checked here as well, since a caller may pass levels that did not come from track_levels.
    const double loudness = non_empty(levels).loudness;
    if (std::isinf(loudness))
        throw std::runtime_error(_(QStringLiteral("log_rg_silence")).toStdString());
    // A track at -22.23 LUFS gets -18 + 22.23 = +4.23 dB; one louder than the reference gets a
    // negative gain.
    return {RG_REF - loudness, levels.raw_peak};
}

TagRecord replaygain_fields(const ReplayGainValues& values)
{
    return {{QStringLiteral("rg_gain"), rg_gain_text(values.gain_db)}, {QStringLiteral("rg_peak"), rg_peak_text(values.peak)}};
}

QString replaygain_ok_line(const QString& name, double gain_db, double peak)
{
    return QStringLiteral("  ✓ ") + name + QStringLiteral(": ") + rg_gain_text(gain_db) + QStringLiteral(" | Peak ") +
           QString::number(peak, 'f', 4) + QLatin1Char('\n');
}

FileOutcome replaygain_file(const QString& path, const QString& ffmpeg, const LogSink& log, WriteTally& tally)
{
    const FileOutcome outcome = with_failure_line(path, log, [&] {
        const ReplayGainValues values = replaygain_values(track_levels(path, ffmpeg));
        const TagSaveResult saved = require_saved(write_fields(path, replaygain_fields(values)));
        // Reached only once the write has passed require_saved.
        log(with_writer_note(replaygain_ok_line(QFileInfo(path).fileName(), values.gain_db, values.peak), saved));
        return FileOutcome::Done;
    });
    // Counted outside the lambda, so an outcome that with_failure_line returns after a failure is
    // tallied too.
    tally.count(outcome, path);
    return outcome;
}

FileOperation replaygain_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg)
{
    // The operation shares ownership of the tally, so its copies add to the same counts.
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
