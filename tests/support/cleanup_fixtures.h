#pragma once
// Fixture makers of the library clean-up tests.
#include <QString>

namespace selvane::test {

// A short FLAC file named `name` in `dir` whose Vorbis comment holds `genre`:
// a genre this program reads but cannot write back. Its path.
QString flac_with_genre(const QString& dir, const QString& name, const QString& genre);

} // namespace selvane::test
