#pragma once

#include <QString>

#include <optional>

namespace selvane {

// Reads a level typed into the target or ceiling field: every comma counts as
// a decimal point ("-14,5" is -14.5), surrounding blanks are ignored, and the
// rest must be a finite decimal number (sign, digits, an optional fraction and
// exponent). Nothing for anything else.
std::optional<double> parse_level(const QString& text);

} // namespace selvane
