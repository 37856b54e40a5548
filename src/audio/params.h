#pragma once

#include <QString>

#include <optional>

namespace selvane {

// Reads a level typed into the target or ceiling field: every comma counts as
// a decimal point ("-14,5" is -14.5), surrounding blanks are ignored, and the
// rest must be a finite decimal number (sign, digits, an optional fraction and
// exponent). Nothing for anything else.
std::optional<double> parse_level(const QString& text);

// The levels a normalisation or analysis accepts. A target below the meter's
// absolute gate cannot be reached by anything it measures, one above 0 LUFS
// and a ceiling above full scale can only clip the written samples; a ceiling
// far below any playing level ("-1000") would write near-silent copies.
constexpr double MIN_TARGET_LUFS = -70.0;
constexpr double MAX_TARGET_LUFS = 0.0;
constexpr double MIN_CEILING_DB = -30.0;
constexpr double MAX_CEILING_DB = 0.0;

// parse_level, and within the limits above (both ends allowed).
std::optional<double> parse_target(const QString& text);
std::optional<double> parse_ceiling(const QString& text);

} // namespace selvane
