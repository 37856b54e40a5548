#pragma once
// The values DJ-software collections hold, each in the form its format
// expects: locations, numbers, keys, ratings and dates. Values in, values
// out; the documents are put together in dj_exports.
#include "tags/musical_key.h"
#include "tags/tag_record.h"

#include <QString>

#include <optional>

namespace selvane {

// Whose forms a document takes: macOS's, or Windows's (drive letters,
// backslashes read as separators, CRLF).
enum class PathForms { MacOS, Windows };
// Windows's on Windows, macOS's everywhere else.
PathForms host_forms();

// The platform's line break in the exported files.
QString export_line_break(PathForms forms = host_forms());

// The file URI of an absolute path as Rekordbox writes it, every byte of its
// UTF-8 form other than ASCII letters, digits and "-._~/" percent-encoded
// with upper-case hex: "file://localhost/Users/dj/My%20Track.mp3", on
// Windows "file://localhost/C:/Music/…".
QString file_uri(const QString& path, PathForms forms = host_forms());

// The leading whole number of a text ("3/12" → "3", "2019-05-01" → "2019"),
// "0" when it starts with none: Rekordbox types Year and TrackNumber as
// integers, and other text there can break its import.
QString leading_whole_number(const QString& text);

// A tempo text as a number above zero: a decimal point or comma, blanks
// around it ("128,5", " 128.5 ", "128.50"); none for anything else.
std::optional<double> bpm_value(const QString& text);
// Rekordbox's AverageBpm: two decimals, "0.00" when not a tempo.
QString average_bpm(const QString& text);
// Traktor's TEMPO BPM: six decimals; empty when not a tempo.
QString traktor_bpm(const QString& text);

// A key in Rekordbox's classic notation, the spellings Rekordbox itself
// writes: "C", "Db", "F#", "Fm", "Bbm".
QString rekordbox_tonality(const MusicalKey& key);
// Traktor's MUSICAL_KEY VALUE: 0–11 the major keys C to B, 12–23 the minor
// keys Cm to Bm.
int traktor_key_value(const MusicalKey& key);
// The key of a record's key tag in any notation; none when it holds no key.
std::optional<MusicalKey> record_key(const TagRecord& record);

// Rekordbox's Kind of a file name: "MP3 File", "WAV File", "AIFF File" (also
// for .aif), "M4A File" (also .mp4, .aac), else the extension in upper case
// and " File".
QString rekordbox_kind(const QString& file_name);

// The record's rating as stars 0 to 5 (0 for none or a refused rating), and
// on the 0–255 scale both Rekordbox and Traktor use (stars × 51).
int rating_stars(const TagRecord& record);
int rating_255(int stars);

// A date text ("2019", "2019-05", "2019-05-01") as Traktor's RELEASE_DATE
// "2019/5/1" (a missing month or day is 1); empty when it is no date.
QString traktor_release_date(const QString& date);

// The name of the start-up volume: read from the system on macOS,
// "Macintosh HD" elsewhere.
QString startup_volume_name();

// Where a file sits for Traktor: its volume and its folder in Traktor's
// "/:" form, relative to that volume. macOS forms: the start-up volume
// (startup_volume_name) for the start-up disk, NAME for /Volumes/NAME/…;
// Windows forms: the drive with its colon.
struct TraktorLocation {
    QString volume;
    QString dir;
    QString file;
    // How a playlist entry names its collection entry: volume + dir + file.
    QString key() const { return volume + dir + file; }
};
TraktorLocation traktor_location(const QString& path, PathForms forms = host_forms());

// A path with "/" between its parts; only Windows also separates with "\\"
// (elsewhere it may be part of a name).
QString slashed(const QString& path, PathForms forms);
// The last part of a path, and a file name without its extension.
QString file_name(const QString& path, PathForms forms);
QString name_stem(const QString& name);

} // namespace selvane
