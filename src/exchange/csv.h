#pragma once
// The tag spreadsheet: all listed files' tags as one CSV file (UTF-8 with a
// byte-order mark, ";" between fields, quotes only where needed, CRLF), and
// the way back: reading such a file, pairing its records with listed files by
// file name, and the record each pair writes. Values in, values out; the page
// and the command line do the asking and the writing.
#include "editor/logic/file_list.h"
#include "tags/tag_record.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace selvane {

// The column that names the file, the same in every language.
QString csv_name_column();

// The header ("Dateiname" and the fourteen field keys) and one record per
// file in list order: the file name with its extension, then its values.
QByteArray csv_export_document(const QStringList& files, const TagSource& tags);

// One field as written: quoted (quotes doubled) only when it holds ";", a
// quote, a carriage return or a line feed.
QString csv_field(const QString& value);

// A read CSV file: the header's names and each record's cells by header name
// (a short record lacks its trailing columns; cells beyond the header are
// dropped; empty records are skipped).
struct CsvTable {
    QStringList header;
    std::vector<QHash<QString, QString>> records;
};

// Reads the bytes (with or without a byte-order mark). False, with the reason
// in `error`, when they are not UTF-8.
bool read_csv(const QByteArray& bytes, CsvTable* table, QString* error);

// Whether the table can be imported: a "Dateiname" column and a record.
bool csv_usable(const CsvTable& table);

// A record paired with the listed file of its name.
struct CsvPair {
    QString path;
    const QHash<QString, QString>* cells = nullptr;
};

// The records, in file order, whose "Dateiname" equals a listed file's name
// exactly; of two listed files with one name the later one is paired.
std::vector<CsvPair> match_csv(const CsvTable& table, const QStringList& files);

// The record a pair writes: `current` with every field the record has a cell
// for set to that cell, unchanged (an empty cell empties the field); other
// fields, ReplayGain included, stay.
TagRecord csv_apply(const TagRecord& current, const QHash<QString, QString>& cells);

} // namespace selvane
