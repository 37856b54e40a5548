#include "exchange/csv_import.h"

#include "i18n/catalogue.h"
#include "tags/value_input.h"
#include "tags/writer_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace selvane {

bool read_csv_file(const QString& path, CsvTable* table, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        return false;
    }
    return read_csv(bytes, table, error);
}

QString csv_import_header(int n)
{
    return _(QStringLiteral("log_csv_import_header"), {{QStringLiteral("n"), n}});
}

CsvImportStep csv_import_pair(const CsvPair& pair)
{
    const QString name = QFileInfo(pair.path).fileName();
    TagSaveResult answer;
    try {
        answer = update_tags(pair.path, [&](TagRecord& record, Cover&) {
            const TagRecord before = record;
            record = csv_apply(record, *pair.cells);
            // A rating, date or tempo the tag cannot hold would otherwise be
            // written as none at all.
            return settle_typed_values(record, before);
        });
    } catch (const std::exception& e) {
        // One file's trouble is its own line; the others are still written.
        answer.text = QString::fromLocal8Bit(e.what());
    }
    if (answer.saved())
        return {true, tool_saved_line(name, answer)};
    return {false, tool_failure_line(name, shown_message(answer))};
}

QString csv_miss_lines(const CsvMatch& match)
{
    QString lines;
    for (const CsvMiss& miss : match.misses) {
        if (miss.ambiguous()) {
            QStringList shown;
            for (const QString& path : miss.candidates)
                shown << QDir::toNativeSeparators(path);
            lines += _(QStringLiteral("log_csv_import_ambiguous"),
                       {{QStringLiteral("name"), miss.label}, {QStringLiteral("files"), shown.join(QStringLiteral(", "))}});
        } else {
            lines += _(QStringLiteral("log_csv_import_not_found"), {{QStringLiteral("name"), miss.label}});
        }
    }
    return lines;
}

CsvImportTally csv_import_pairs(const CsvMatch& match,
                                const std::function<void(const CsvImportStep& step, int done)>& progress)
{
    CsvImportTally tally;
    tally.ambiguous = match.ambiguous();
    tally.not_found = match.not_found();
    int done = 0;
    for (const CsvPair& pair : match.pairs) {
        const CsvImportStep step = csv_import_pair(pair);
        ++(step.ok ? tally.ok : tally.errors);
        progress(step, ++done);
    }
    return tally;
}

QString csv_import_summary(const CsvImportTally& tally)
{
    QString text = _(QStringLiteral("log_csv_import_done"), {{QStringLiteral("ok"), tally.ok}});
    if (tally.ambiguous > 0)
        text += _(QStringLiteral("log_csv_ambiguous_count"), {{QStringLiteral("n"), tally.ambiguous}});
    if (tally.not_found > 0)
        text += _(QStringLiteral("log_csv_not_found_count"), {{QStringLiteral("n"), tally.not_found}});
    if (tally.errors > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), tally.errors}});
    return text;
}

} // namespace selvane
