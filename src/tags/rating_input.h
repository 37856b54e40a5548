#pragma once
// A rating as a person types or imports it. The tag holds one to five stars
// as the digit "1" to "5", and no rating as nothing; every way a rating
// enters a file goes through this one reading, so "4,0" from a spreadsheet
// lands as "4" and a value the tag cannot hold is refused rather than
// silently removing the rating.
#include "tags/tag_record.h"

#include <QString>

#include <optional>

namespace selvane {

// The canonical rating: "1" to "5", also written with a zero fraction ("4.0",
// "4,0", "4.00") or with blanks around it, gives the digit; empty or blank
// gives "" (no rating). Anything else ("0", "6", "3.5", "x", "4 stars") is
// refused: none.
std::optional<QString> parse_rating(const QString& input);

// The refusal as the writers word their failures, fixed German:
// "Bewertung „4.5“ ungültig (erlaubt: 1–5)" (the input without blanks around).
QString rating_refused_text(const QString& input);
// The input a refusal text names ("4.5" of the text above), so it can be
// worded in another language; none for any other text.
std::optional<QString> refused_rating_input(const QString& text);

// Reads the record's rating through parse_rating and puts the canonical value
// back. The refusal text, with the record untouched, when it is refused; none
// when the record holds no rating or an accepted one.
std::optional<QString> settle_rating(TagRecord& record);

} // namespace selvane
