#include "editor/logic/analyse_all.h"

#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>
#include <stdexcept>

namespace selvane {

void WriteTally::count(FileOutcome outcome, const QString& path)
{
    if (outcome == FileOutcome::Failed) {
        ++errors_;
    } else if (outcome == FileOutcome::Done) {
        QMutexLocker lock(&mutex_);
        written_.append(path);
        ++ok_;
    }
}

QStringList WriteTally::written() const
{
    QMutexLocker lock(&mutex_);
    return written_;
}

TagSaveResult write_fields(const QString& path, const TagRecord& changes)
{
    return update_tags(path, [&](TagRecord& record, Cover&) {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            record.insert(it.key(), it.value());
        return std::optional<QString>();
    });
}

TagRecord tempo_key_fields(const TempoKeyFound& found)
{
    TagRecord fields;
    if (!found.bpm.isEmpty())
        fields.insert(QStringLiteral("bpm"), found.bpm);
    if (!found.key.isEmpty())
        fields.insert(QStringLiteral("key"), found.key);
    return fields;
}

QString analyse_ok_line(const QString& name, const TempoKeyFound& found)
{
    QStringList parts;
    if (!found.bpm.isEmpty())
        parts << QStringLiteral("BPM ") + found.bpm;
    if (!found.key.isEmpty())
        parts << _(QStringLiteral("log_bpm_key_part"), {{QStringLiteral("val"), found.key}});
    return QStringLiteral("  ✓ ") + name + QStringLiteral("  (") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(")\n");
}

FileOutcome with_failure_line(const QString& path, const LogSink& log, const std::function<FileOutcome()>& step)
{
    QString why;
    try {
        return step();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = _(QStringLiteral("log_unknown_error"));
    }
    log(tool_failure_line(QFileInfo(path).fileName(), why));
    return FileOutcome::Failed;
}

TagSaveResult require_saved(TagSaveResult answer)
{
    if (!answer.saved())
        throw std::runtime_error(shown_message(answer).toStdString());
    return answer;
}

FileOutcome analyse_and_write(const QString& path, const LogSink& log, WriteTally& tally, const AnalysisPrefs& prefs)
{
    const FileOutcome outcome = with_failure_line(path, log, [&] {
        const QString name = QFileInfo(path).fileName();
        // One read of the audio for both estimates; the results equal the
        // separate estimators'.
        const TempoAndKey estimate = analyse_tempo_and_key(path, prefs);
        const TempoKeyFound found{estimate.bpm, estimate.key};
        if (found.bpm.isEmpty() && found.key.isEmpty()) {
            log(_(QStringLiteral("log_bpm_no_result"), {{QStringLiteral("name"), name}}));
            return FileOutcome::Skipped;
        }
        const TagSaveResult saved = require_saved(write_fields(path, tempo_key_fields(found)));
        log(with_writer_note(analyse_ok_line(name, found), saved));
        return FileOutcome::Done;
    });
    tally.count(outcome, path);
    return outcome;
}

FileOperation analyse_all_operation(std::shared_ptr<WriteTally> tally, AnalysisPrefs prefs)
{
    return [tally = std::move(tally), prefs](const QString& path, const LogSink& log) {
        return analyse_and_write(path, log, *tally, prefs);
    };
}

QString analyse_all_summary(const WriteTally& tally)
{
    QString text = _(QStringLiteral("log_bpm_done"), {{QStringLiteral("ok"), tally.ok()}});
    if (tally.errors() > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), tally.errors()}});
    return text;
}

} // namespace selvane
