#pragma once
// What each exchange format can hold of a tag's text. XML 1.0 has no way to
// write some characters at all, and an M3U playlist is one entry a line, so
// values are made to fit before they are written: a hostile tag must never
// make a whole document unreadable or add an entry of its own.
#include <QString>

namespace selvane {

// An attribute value for XML 1.0: the characters XML forbids (U+0000–U+0008,
// U+000B, U+000C, U+000E–U+001F, U+FFFE, U+FFFF, unpaired surrogates) left
// out; & < > " as entities; tab, line feed and carriage return as character
// references.
QString xml_attribute(const QString& value);

// One line of an M3U playlist: carriage returns, line feeds and every other
// control character (and the Unicode line and paragraph separators) become a
// blank.
QString m3u_line(const QString& value);

} // namespace selvane
