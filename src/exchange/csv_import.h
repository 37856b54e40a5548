#pragma once
// Writing a read CSV file's records into the files they pair with, without
// widgets: the log's header, one step per pair and the summary. The window
// runs the loop on a worker, the command line in its own thread; both show
// the same lines.
#include "exchange/csv_match.h"

#include <QString>

#include <functional>
#include <vector>

namespace selvane {

// Reads the CSV file at `path` (read_csv). False, with the system's reason
// or the decoding failure in `error`, when it cannot be read or decoded.
bool read_csv_file(const QString& path, CsvTable* table, QString* error);

// "CSV Import — {n} file(s)" and a blank line.
QString csv_import_header(int n);

// What writing one pair did, and its log line: "  ✓ name\n" with the
// writer's note when it left frames out, or "  ✗ name: reason\n" with the
// writer's answer, the refused rating or the failure's message.
struct CsvImportStep {
    bool ok = false;
    QString line;
};

// Reads the file's record and cover, lays the pair's cells over the record
// (csv_apply) and writes both back, so the cover, the ReplayGain values and
// every field without a column stay. The rating cell goes through
// parse_rating: "4,0" is written as "4", and a value it refuses fails the
// pair with nothing written.
CsvImportStep csv_import_pair(const CsvPair& pair);

// The log lines of the records that are not applied, in file order:
// "  ✗ label: fits more than one loaded file: A, B" or "  ✗ label: no loaded
// file fits", each with its line break.
QString csv_miss_lines(const CsvMatch& match);

struct CsvImportTally {
    int ok = 0;
    int errors = 0;
    int ambiguous = 0;
    int not_found = 0;
    // Whether every record was written.
    bool complete() const { return errors == 0 && ambiguous == 0 && not_found == 0; }
};

// Writes every pair in order (a file paired twice is written twice, the later
// record last) and hands each step on with the number of pairs done so far;
// the tally also counts the match's records that were not applied.
CsvImportTally csv_import_pairs(const CsvMatch& match,
                                const std::function<void(const CsvImportStep& step, int done)>& progress);

// "\nDone — {ok} imported", then ", {n} ambiguous", ", {n} not found" and
// ", {n} error(s)" for those that occurred.
QString csv_import_summary(const CsvImportTally& tally);

} // namespace selvane
