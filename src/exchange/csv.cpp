#include "exchange/csv.h"

#include "i18n/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace selvane {

namespace {

// Splits the text into records of fields: a quote at the start of a field
// groups up to its closing quote, a doubled quote inside is one, CRLF or LF
// ends a record outside quotes.
std::vector<QStringList> split_records(const QString& text)
{
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool field_begun = false; // a character (or a quote) of this field was read
    bool any = false;         // the record has begun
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
        if (c == QLatin1Char('"') && !field_begun) {
            quoted = true;
            field_begun = true;
            any = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
            field_begun = false;
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            fields << field;
            records.push_back(fields);
            fields.clear();
            field.clear();
            field_begun = false;
            any = false;
        } else {
            field += c;
            field_begun = true;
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

// Whether a spreadsheet would read the value as a formula, apostrophes in
// front of it passed over.
bool formula_like(const QString& value)
{
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == QLatin1Char('\''))
        ++i;
    return i < value.size() && QStringLiteral("=+-@\t\r").contains(value.at(i));
}

QStringList path_parts(const QString& path)
{
    return QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
}

} // namespace

QString csv_name_column()
{
    return QStringLiteral("Dateiname");
}

QString csv_path_column()
{
    return QStringLiteral("Pfad");
}

QString csv_protect(const QString& value)
{
    return formula_like(value) ? QLatin1Char('\'') + value : value;
}

QString csv_unprotect(const QString& cell)
{
    return cell.startsWith(QLatin1Char('\'')) && formula_like(cell) ? cell.mid(1) : cell;
}

QString csv_field(const QString& value)
{
    const QString text = csv_protect(value);
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('"') || c.category() == QChar::Other_Control;
    });
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString shared_folder(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    QStringList shared = path_parts(files.first());
    shared.removeLast();
    for (const QString& path : files) {
        QStringList folder = path_parts(path);
        folder.removeLast();
        qsizetype n = 0;
        while (n < shared.size() && n < folder.size() && shared.at(n) == folder.at(n))
            ++n;
        shared = shared.mid(0, n);
    }
    // "" before the first "/", or a drive ("C:"), alone is only the root.
    if (shared.size() <= 1)
        return {};
    return shared.join(QLatin1Char('/'));
}

QByteArray csv_export_document(const QStringList& files, const TagSource& tags)
{
    const QString folder = shared_folder(files);
    QString text;
    QStringList header{csv_name_column()};
    header += ID3_FIELDS();
    header << csv_path_column();
    text += header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const QString& path : files) {
        const TagRecord record = tags(path);
        // QFileInfo knows which separators the platform has (a backslash is
        // part of a name outside Windows).
        QStringList row{csv_field(QFileInfo(path).fileName())};
        for (const QString& key : ID3_FIELDS())
            row << csv_field(record.value(key));
        const QString slashed = QDir::fromNativeSeparators(path);
        row << csv_field(folder.isEmpty() ? slashed : slashed.mid(folder.size() + 1));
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
            *error = _(QStringLiteral("csv_not_utf8"));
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
            cells.insert(table->header.at(i), csv_unprotect(fields.at(i)));
        table->records.push_back(std::move(cells));
    }
    return true;
}

bool csv_usable(const CsvTable& table)
{
    return table.header.contains(csv_name_column()) && !table.records.empty();
}

} // namespace selvane
