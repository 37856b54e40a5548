#include "editor/logic/platform_compare.h"

#include "editor/logic/analyse_all.h"
#include "editor/logic/replaygain.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvane {

namespace {

const QString kNone = QStringLiteral("—");

} // namespace

QString platform_heading(const Platform& platform)
{
    return QString::fromUtf8(platform.name) + QStringLiteral(" (") + QString::number(platform.target, 'f', 0) +
           QLatin1Char(')');
}

QString loudness_text(double loudness)
{
    if (std::isinf(loudness))
        return loudness < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    return QString::number(loudness, 'f', 1);
}

PlatformCell platform_cell(double loudness, double target)
{
    const double d = loudness - target;
    if (d < -2.0)
        return {QStringLiteral("↑ ") + loudness_text(std::abs(d)) + QStringLiteral(" dB"), Verdict::TooQuiet};
    if (d > 1.0)
        return {QStringLiteral("↓ ") + loudness_text(d) + QStringLiteral(" dB"), Verdict::TooLoud};
    return {QStringLiteral("✓"), Verdict::Ok};
}

CompareRow compare_row(const QString& name, double loudness)
{
    CompareRow row;
    row.name = name;
    row.loudness = loudness;
    if (std::isnan(loudness)) {
        row.loudness_text = kNone;
        for (std::size_t i = 0; i < PLATFORMS.size(); ++i)
            row.cells << kNone;
        return row;
    }
    row.loudness_text = loudness_text(loudness);
    std::vector<Verdict> verdicts;
    for (const Platform& p : PLATFORMS) {
        const PlatformCell cell = platform_cell(loudness, p.target);
        row.cells << cell.text;
        verdicts.push_back(cell.verdict);
    }
    row.tone = row_tone(verdicts);
    return row;
}

RowTone row_tone(const std::vector<Verdict>& verdicts)
{
    const auto any = [&](Verdict v) { return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end(); };
    return any(Verdict::TooLoud) ? RowTone::Loud : any(Verdict::TooQuiet) ? RowTone::Quiet : RowTone::Ok;
}

void CompareResults::keep(const QString& path, double loudness)
{
    QMutexLocker lock(&mutex_);
    by_path_.insert(path, loudness);
}

double CompareResults::loudness(const QString& path) const
{
    QMutexLocker lock(&mutex_);
    return by_path_.value(path, std::numeric_limits<double>::quiet_NaN());
}

FileOutcome compare_measure(const QString& path, const LogSink& log, CompareResults& results)
{
    // Not measured until it is.
    results.keep(path, std::numeric_limits<double>::quiet_NaN());
    return with_failure_line(path, log, [&] {
        const double loudness = file_loudness(path);
        results.keep(path, loudness);
        log(QStringLiteral("  ") + QFileInfo(path).fileName() + QStringLiteral(": ") + loudness_text(loudness) +
            QStringLiteral(" LUFS\n"));
        return FileOutcome::Done;
    });
}

FileOperation compare_operation(std::shared_ptr<CompareResults> results)
{
    return [results = std::move(results)](const QString& path, const LogSink& log) {
        return compare_measure(path, log, *results);
    };
}

std::vector<CompareRow> compare_rows(const QStringList& files, const CompareResults& results)
{
    std::vector<CompareRow> rows;
    rows.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& f : files)
        rows.push_back(compare_row(QFileInfo(f).fileName(), results.loudness(f)));
    return rows;
}

QList<int> fit_column_widths(const QList<std::pair<int, int>>& widths, int available)
{
    int designed = 0;
    int room = 0;
    for (const auto& [width, least] : widths) {
        designed += width;
        room += width - least;
    }
    QList<int> out;
    const int deficit = std::min(std::max(0, designed - available), room);
    int given = 0;
    int seen_room = 0;
    for (const auto& [width, least] : widths) {
        // Shares by running totals, so the columns give up exactly the
        // deficit without rounding leftovers.
        seen_room += width - least;
        const int due = room > 0 ? int(qint64(deficit) * seen_room / room) : 0;
        out.append(width - (due - given));
        given = due;
    }
    return out;
}

} // namespace selvane
