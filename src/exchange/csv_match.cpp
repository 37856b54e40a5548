#include "exchange/csv_match.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace selvane {

namespace {

QString nfc(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// A path's parts; a leading empty part marks an absolute path, so such a
// cell fits only the whole path.
QStringList parts(const QString& path)
{
    return nfc(QDir::fromNativeSeparators(path)).split(QLatin1Char('/'));
}

bool ends_with(const QStringList& path, const QStringList& tail)
{
    if (tail.size() > path.size())
        return false;
    return std::equal(tail.cbegin(), tail.cend(), path.cend() - tail.size());
}

} // namespace

int CsvMatch::ambiguous() const
{
    return int(std::count_if(misses.cbegin(), misses.cend(), [](const CsvMiss& m) { return m.ambiguous(); }));
}

int CsvMatch::not_found() const
{
    return int(misses.size()) - ambiguous();
}

CsvMatch match_csv(const CsvTable& table, const QStringList& files)
{
    QStringList listed = files;
    listed.removeDuplicates();
    std::vector<QStringList> listed_parts;
    listed_parts.reserve(std::size_t(listed.size()));
    for (const QString& path : std::as_const(listed))
        listed_parts.push_back(parts(path));

    CsvMatch match;
    for (const auto& cells : table.records) {
        const QString path_cell = cells.value(csv_path_column());
        const bool by_path = !path_cell.isEmpty();
        const QString label = by_path ? path_cell : cells.value(csv_name_column());
        // A name is the last part of the path: one comparison serves both.
        const QStringList tail = by_path ? parts(path_cell) : QStringList{nfc(label)};
        QStringList fits;
        for (std::size_t i = 0; i < listed_parts.size(); ++i) {
            if (!label.isEmpty() && ends_with(listed_parts[i], tail))
                fits << listed.at(qsizetype(i));
        }
        if (fits.size() == 1)
            match.pairs.push_back({fits.first(), &cells});
        else
            match.misses.push_back({label, fits});
    }
    return match;
}

TagRecord csv_apply(const TagRecord& current, const QHash<QString, QString>& cells)
{
    TagRecord out = current;
    for (const QString& key : ID3_FIELDS()) {
        const auto cell = cells.constFind(key);
        if (cell != cells.cend())
            out.insert(key, *cell);
    }
    return out;
}

} // namespace selvane
