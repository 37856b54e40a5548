#pragma once
// Which listed file each record of a read CSV file is for, and what it
// writes there. A record that could be for more than one file is not
// applied: writing it into the wrong one would lose that file's tags.
#include "exchange/csv.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace selvane {

// A record paired with the one listed file it fits.
struct CsvPair {
    QString path;
    const QHash<QString, QString>* cells = nullptr;
};

// A record that fits no listed file, or more than one (its candidates).
struct CsvMiss {
    QString label; // the record's "Pfad", else its "Dateiname"
    QStringList candidates;
    bool ambiguous() const { return !candidates.isEmpty(); }
};

struct CsvMatch {
    std::vector<CsvPair> pairs;  // in file order
    std::vector<CsvMiss> misses; // in file order
    int ambiguous() const;
    int not_found() const;
};

// Pairs each record with a listed file. A record with a "Pfad" cell fits the
// files whose path ends with that path, compared by whole parts
// ("B/Track.mp3" fits "/music/B/Track.mp3", not "/music/AB/Track.mp3");
// without one (a file of the fifteen-column export) it fits the files whose
// name equals its "Dateiname". Both sides are compared in Unicode NFC, so a
// name the file system keeps decomposed fits the composed cell; letter case
// counts. A file listed twice is one file.
CsvMatch match_csv(const CsvTable& table, const QStringList& files);

// The record a pair writes: `current` with every field the record has a cell
// for set to that cell, unchanged (an empty cell empties the field); other
// fields, ReplayGain included, stay.
TagRecord csv_apply(const TagRecord& current, const QHash<QString, QString>& cells);

} // namespace selvane
