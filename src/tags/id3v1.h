#pragma once

// The older tags a file may carry beside its ID3v2 tag (an MP3's ID3v1 tag,
// a WAV file's RIFF INFO list) are kept in step with the record on every
// save: players and readers that look at them (mutagen's default view shows
// ID3v1 values wherever the ID3v2 tag has no frame) must not go on showing a
// value the user changed or cleared.

#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>

namespace selvane {

// Whether an old tag's field is rewritten by a save: `shown` is what the
// field shows now, `form` what it would show holding the record's new value
// `after` within its limits, `before` the value the file showed for the
// field before the save. The field follows the record when it does not show
// `form` already and the save changed the value or emptied it; an unchanged
// value keeps its bytes even where another program wrote it otherwise (a
// transliteration of a title ID3v1 cannot hold, say).
inline bool _old_field_follows(const QString& shown, const QString& form, const QString& before,
                               const QString& after)
{
    return shown != form && (after != before || after.isEmpty());
}

// The ID3v1 tag `old_v1` (the 128 bytes "TAG..." at the end of an MP3) in
// step with the record `after`, the file having shown `before` (its ID3v2
// tag with the ID3v1 values it lacks). Title, artist and album (30 bytes),
// year (the leading four digits of the date), comment (30 bytes, 28 in
// version 1.1), track (version 1.1, 1 to 255) and genre (its ID3v1 number,
// else 255) follow the record as _old_field_follows says; text goes in as
// ISO-8859-1, a character outside it as "?", as mutagen writes it. A field
// that is not rewritten keeps its bytes. A track puts the tag into version
// 1.1 form. Empty when `old_v1` is no ID3v1 tag: none is ever added.
QByteArray _id3v1_in_step(const QByteArray& old_v1, const TagRecord& before, const TagRecord& after);

// The ID3v1 genre number of a genre name (letter case aside; of several
// values joined by "/", the first), or 255 (none) when it has none.
int _id3v1_genre_number(const QString& genre);

} // namespace selvane
