#pragma once

#include <QByteArray>

#include <string>

namespace selvane::fuzz {

// Runs the tag readers, the stripper and both stream rewriters on one input
// and checks what they promise (bounds, round trips, the WAV layout). Returns
// a description of the first broken promise, or an empty text.
std::string check_tag_input(const QByteArray& data);

} // namespace selvane::fuzz
