#pragma once
// The tag spreadsheet: all listed files' tags as one CSV file (UTF-8 with a
// byte-order mark, ";" between fields, quotes only where needed, CRLF), read
// back as spreadsheets write it. Values in, values out; csv_match pairs the
// records with files, and the page and the command line do the asking and
// the writing.
#include "tags/tag_record.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace selvane {

// The column that names the file, and the one that names its path relative
// to the folder all exported files share; the same in every language.
QString csv_name_column();
QString csv_path_column();

// The header ("Dateiname", the fourteen field keys, "Pfad") and one record
// per file in list order: the file name with its extension, its values, and
// its path relative to the folder every file lies in (absolute when they
// share none but the root), with "/" between folders.
QByteArray csv_export_document(const QStringList& files, const TagSource& tags);

// The folder all the absolute paths lie in, with "/" between its parts; empty
// when they share none but the root (or there are none).
QString shared_folder(const QStringList& files);

// One field as written: a value a spreadsheet would take for a formula
// (csv_protect) gets its apostrophe; quoted (quotes doubled) when it holds
// ";", a quote or any control character, line breaks included.
QString csv_field(const QString& value);

// A spreadsheet runs a cell beginning with "=", "+", "-", "@", a tab or a
// carriage return as a formula, also after apostrophes: such a value gets one
// apostrophe more in front. csv_unprotect takes exactly that one away, so
// every value comes back as it was exported.
QString csv_protect(const QString& value);
QString csv_unprotect(const QString& cell);

// A read CSV file: the header's names and each record's cells by header name
// (a short record lacks its trailing columns; cells beyond the header are
// dropped; empty records are skipped; csv_unprotect applied).
struct CsvTable {
    QStringList header;
    std::vector<QHash<QString, QString>> records;
};

// Reads the bytes (with or without a byte-order mark). A double quote opens a
// quoted field only at the start of a field; anywhere else it is a character
// of the field. False, with the reason in `error`, when they are not UTF-8.
bool read_csv(const QByteArray& bytes, CsvTable* table, QString* error);

// Whether the table can be imported: a "Dateiname" column and a record.
bool csv_usable(const CsvTable& table);

} // namespace selvane
