#pragma once
// Dates and tempos as DJs and their spreadsheets type them. The tag holds a
// date as "YYYY", "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (what ID3v2.3's TYER,
// TDAT and TIME can hold) and a tempo as a positive number; every typed
// value goes through this one reading, so "17.05.2019" lands as the date it
// is and a value the tag cannot hold is refused rather than silently
// dropped from the file.
#include "tags/tag_record.h"

#include <QString>

#include <optional>

namespace selvane {

// Why a typed value was refused.
enum class ValueRefusal { DateInvalid, DateAmbiguous, TempoInvalid };

// A typed date in the form the tag stores, or the reason it is refused.
// Read: "YYYY"; "YYYY-MM-DD", "YYYY/MM/DD" and "YYYY.MM.DD" (one or two
// digits for month and day); "DD.MM.YYYY" (day first, as German and most
// European spreadsheets write it); "YYYY-MM-DDTHH:MM" (or with a blank);
// "MM/DD/YYYY" or "DD/MM/YYYY" only where one reading alone is a date
// ("05/17/2019"), otherwise ambiguous ("05/06/2019"). The date must exist
// (no 31 April). Empty or blank gives "" (no date). Anything else ("May
// 2019", "2019-05", "19", "2019-05-17 20:30:15") is refused: the tag would
// keep only part of it.
struct DateReading {
    std::optional<QString> date;
    ValueRefusal refusal = ValueRefusal::DateInvalid;
};
DateReading parse_date_input(const QString& input);

// A typed tempo as stored: a decimal comma read as a point, up to two
// decimals kept as typed (more are rounded to two), leading zeros and a
// trailing point dropped ("128,5" gives "128.5", "0128" gives "128").
// Empty or blank gives "" (no tempo). Not a number, 0 or less, or above 999
// is refused: none.
std::optional<QString> parse_tempo_input(const QString& input);

// The refusal as the writers word their failures, fixed German, naming the
// input without blanks around it and the forms that are read:
// "Datum „17/05/19“ ungültig (erlaubt: JJJJ, TT.MM.JJJJ, JJJJ-MM-TT, JJJJ/MM/TT)".
QString value_refused_text(ValueRefusal why, const QString& input);
// The refusal and the input a refusal text names, so it can be worded in
// another language; none for any other text.
struct RefusedValue {
    ValueRefusal why;
    QString input;
};
std::optional<RefusedValue> refused_value(const QString& text);
// The catalogue text of a refusal in the interface language.
QString shown_refusal(const RefusedValue& refused);

// Reads the typed date and tempo of `record` (the fields whose value differs
// from `before`, the record as the file holds it) and puts the stored forms
// back; the rating is settled as settle_rating does. The first refusal text,
// with the record's date and tempo untouched, when a value is refused; none
// otherwise. Values the file itself holds are never judged: a date another
// program wrote as "1990s" stays as it was.
std::optional<QString> settle_typed_values(TagRecord& record, const TagRecord& before);

} // namespace selvane
