#pragma once
// Setting one tag field to one value in every loaded file, without widgets:
// the value and how it is shown, the step for one file and the log texts.
// The field labels and their keys are _BATCH_FIELDS / _BATCH_FIELD_KEY
// (tags/tag_record.h).
#include <QString>

#include <optional>

namespace selvane {

// The value written: the entered text without white space at either end. An
// empty value removes the field.
QString batch_set_value(const QString& entered);

// How the value is shown in the question and the log: „value" (a low opening
// and a plain closing quotation mark), or "(leer)" (in German) for an empty
// value.
QString batch_set_shown(const QString& value);

// A field's label (one of _BATCH_FIELDS, which stay the values the choice
// stores and compares) as the choice, the question and the log show it, in
// the interface language; an unknown label as it is.
QString batch_field_shown(const QString& label);

// The log's header for setting field `label` to the shown value in n files.
QString batch_set_header(const QString& label, const QString& shown, int n);

// What setting did to one file and its log line ("  ✓ name\n" with the
// writer's note when it left frames out, or "  ✗ name: reason\n" with the
// writer's text).
struct BatchSetStep {
    bool ok = false;
    QString line;
};

// Reads the file's record and cover, sets `key` to `value` (removes it when
// empty) and writes both back, so every other field, the ReplayGain values
// and the cover stay as they were.
BatchSetStep batch_set_file(const QString& path, const QString& key, const QString& value);

// The refusal, in the interface language, of a value the field cannot hold
// ("Tempo „abc“ ungültig …", a date no reading makes one), before anything
// is asked or written; none for a value that can be stored.
std::optional<QString> batch_set_refusal(const QString& key, const QString& value);

// "\nDone — {ok} updated", with ", {n} error(s)" when some failed.
QString batch_set_summary(int ok, int errors);

} // namespace selvane
