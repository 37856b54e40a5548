#include "editor/logic/prepare.h"

#include "audio/measure.h"
#include "editor/logic/replaygain.h"
#include "i18n/catalogue.h"

#include <QFileInfo>

namespace selvane {

QString prepare_ok_line(const QString& name, const TempoKeyFound& found, double gain_db, double peak)
{
    if (found.bpm.isEmpty() && found.key.isEmpty())
        return replaygain_ok_line(name, gain_db, peak);
    return analyse_ok_line(name, found).chopped(1) + QStringLiteral(" | ") + rg_gain_text(gain_db) +
           QStringLiteral(" | Peak ") + QString::number(peak, 'f', 4) + QLatin1Char('\n');
}

FileOutcome prepare_file(const QString& path, const QString& ffmpeg, const AnalysisPrefs& prefs, const LogSink& log,
                         WriteTally& tally)
{
    const FileOutcome outcome = with_failure_line(path, log, [&] {
        TrackPass pass = measure_track(path, ffmpeg, ANALYSIS_SECONDS);
        const ReplayGainValues levels = replaygain_values(pass.levels);
        const TempoAndKey estimate = tempo_and_key_of(std::move(pass.prefix), prefs);
        const TempoKeyFound found{estimate.bpm, estimate.key};
        TagRecord fields = tempo_key_fields(found);
        fields.insert(replaygain_fields(levels));
        const TagSaveResult saved = require_saved(write_fields(path, fields));
        log(with_writer_note(prepare_ok_line(QFileInfo(path).fileName(), found, levels.gain_db, levels.peak), saved));
        return FileOutcome::Done;
    });
    tally.count(outcome, path);
    return outcome;
}

FileOperation prepare_operation(std::shared_ptr<WriteTally> tally, const QString& ffmpeg, AnalysisPrefs prefs)
{
    return [tally = std::move(tally), ffmpeg, prefs](const QString& path, const LogSink& log) {
        return prepare_file(path, ffmpeg, prefs, log, *tally);
    };
}

QString prepare_summary(const WriteTally& tally)
{
    QString text = _(QStringLiteral("log_prep_done"), {{QStringLiteral("ok"), tally.ok()}});
    if (tally.errors() > 0)
        text += _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), tally.errors()}});
    return text + QLatin1Char('\n');
}

} // namespace selvane
