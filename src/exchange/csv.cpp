#include "exchange/csv.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace selvane {

namespace {

// The name with its extension; QFileInfo knows which separators the
// platform has (a backslash is part of a name outside Windows).
QString name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Splits the text into records of fields: quotes group, a doubled quote is
// one, CRLF or LF ends a record outside quotes.
std::vector<QStringList> split_records(const QString& text)
{
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool any = false; // the record has begun
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            fields << field;
            records.push_back(fields);
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        fields << field;
        records.push_back(fields);
    }
    return records;
}

bool empty_record(const QStringList& fields)
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString& f) { return f.isEmpty(); });
}

} // namespace

QString csv_name_column()
{
    return QStringLiteral("Dateiname");
}

QString csv_field(const QString& value)
{
    static const QString special = QStringLiteral(";\"\r\n");
    if (std::none_of(value.cbegin(), value.cend(), [](QChar c) { return special.contains(c); }))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csv_export_document(const QStringList& files, const TagSource& tags)
{
    QString text;
    QStringList header{csv_name_column()};
    header += ID3_FIELDS();
    text += header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const QString& path : files) {
        const TagRecord record = tags(path);
        QStringList row{csv_field(name_of(path))};
        for (const QString& key : ID3_FIELDS())
            row << csv_field(record.value(key));
        text += row.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool read_csv(const QByteArray& bytes, CsvTable* table, QString* error)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        if (error)
            *error = QStringLiteral("UTF-8 expected");
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    *table = {};
    std::vector<QStringList> records = split_records(text);
    if (records.empty())
        return true;
    table->header = records.front();
    for (std::size_t r = 1; r < records.size(); ++r) {
        const QStringList& fields = records[r];
        if (empty_record(fields))
            continue;
        QHash<QString, QString> cells;
        const qsizetype n = std::min(fields.size(), table->header.size());
        for (qsizetype i = 0; i < n; ++i)
            cells.insert(table->header.at(i), fields.at(i));
        table->records.push_back(std::move(cells));
    }
    return true;
}

bool csv_usable(const CsvTable& table)
{
    return table.header.contains(csv_name_column()) && !table.records.empty();
}

std::vector<CsvPair> match_csv(const CsvTable& table, const QStringList& files)
{
    QHash<QString, QString> by_name;
    for (const QString& path : files)
        by_name.insert(name_of(path), path); // the later file of a name wins
    std::vector<CsvPair> pairs;
    const QString column = csv_name_column();
    for (const auto& cells : table.records) {
        const auto name = cells.constFind(column);
        if (name == cells.cend())
            continue;
        const auto file = by_name.constFind(*name);
        if (file != by_name.cend())
            pairs.push_back({*file, &cells});
    }
    return pairs;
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
