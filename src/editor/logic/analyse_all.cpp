#include "editor/logic/analyse_all.h"

#include "audio/tempo_key.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>

namespace selvane {

void WriteTally::count_ok(const QString& written_path)
{
    {
        QMutexLocker lock(&mutex_);
        written_.append(written_path);
    }
    ++ok_;
}

QStringList WriteTally::written() const
{
    QMutexLocker lock(&mutex_);
    return written_;
}

QString write_fields(const QString& path, const TagRecord& changes)
{
    TagRecord record = read_tags(path);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        record.insert(it.key(), it.value());
    // Passing the cover back keeps it: the writer replaces the whole tag.
    return write_tags(path, record, read_cover(path));
}

QString tool_failure_line(const QString& name, const QString& why)
{
    return QStringLiteral("  ✗ ") + name + QStringLiteral(": ") + why + QLatin1Char('\n');
}

QString analyse_ok_line(const QString& name, const TempoKeyFound& found)
{
    QStringList parts;
    if (!found.bpm.isEmpty())
        parts << QStringLiteral("BPM ") + found.bpm;
    if (!found.key.isEmpty())
        parts << QStringLiteral("Tonart ") + found.key;
    return QStringLiteral("  ✓ ") + name + QStringLiteral("  (") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(")\n");
}

FileOutcome analyse_and_write(const QString& path, const LogSink& log, WriteTally& tally)
{
    const QString name = QFileInfo(path).fileName();
    QString failure;
    try {
        // One read of the audio for both estimates; the results equal the
        // separate estimators'.
        const TempoAndKey estimate = detect_bpm_and_key(path);
        const TempoKeyFound found{estimate.bpm, estimate.key};
        if (found.bpm.isEmpty() && found.key.isEmpty()) {
            log(_(QStringLiteral("log_bpm_no_result"), {{QStringLiteral("name"), name}}));
            return FileOutcome::Skipped;
        }
        TagRecord changes;
        if (!found.bpm.isEmpty())
            changes.insert(QStringLiteral("bpm"), found.bpm);
        if (!found.key.isEmpty())
            changes.insert(QStringLiteral("key"), found.key);
        const QString answer = write_fields(path, changes);
        if (answer == SAVED_TEXT) {
            log(analyse_ok_line(name, found));
            tally.count_ok(path);
            return FileOutcome::Done;
        }
        failure = answer;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    log(tool_failure_line(name, failure));
    tally.count_error();
    return FileOutcome::Failed;
}

FileOperation analyse_all_operation(std::shared_ptr<WriteTally> tally)
{
    return [tally = std::move(tally)](const QString& path, const LogSink& log) {
        return analyse_and_write(path, log, *tally);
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
