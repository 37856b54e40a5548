#pragma once
// Collection files for DJ software, built from values: the listed files and
// their tag records in, the document's bytes out. Rekordbox's collection XML,
// Traktor's NML and Serato's extended M3U playlist. The paths and line breaks
// take the forms of the platform given; by default the host's, where a Linux
// user exports for a Mac (file://localhost/… locations, line feeds).
#include "editor/logic/file_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace selvane {

// Whose forms a document takes: macOS's, or Windows's (drive letters,
// backslashes read as separators, CRLF).
enum class PathForms { MacOS, Windows };
// Windows's on Windows, macOS's everywhere else.
PathForms host_forms();

// The platform's line break in the exported files.
QString export_line_break(PathForms forms = host_forms());

// An attribute value escaped for XML: & < > " as entities; tab, line feed and
// carriage return as character references.
QString xml_attribute(const QString& value);

// The file URI of an absolute path, every byte of its UTF-8 form other than
// ASCII letters, digits and "-._~/" percent-encoded with upper-case hex:
// "file://localhost/Users/dj/My%20Track.mp3" (Windows: "file:///C:/Music/…").
QString file_uri(const QString& path, PathForms forms = host_forms());

// The leading whole number of a text ("3/12" → "3", "2019-05-01" → "2019"),
// "0" when it starts with none: Rekordbox types Year and TrackNumber as
// integers, and other text there can break its import.
QString leading_whole_number(const QString& text);

// The tempo as Rekordbox's AverageBpm: the decimal number with two decimals,
// "0.00" when empty or not a number.
QString average_bpm(const QString& text);

// The Rekordbox collection with one playlist, "All Tracks", of every file.
QByteArray rekordbox_xml(const QStringList& files, const TagSource& tags, PathForms forms = host_forms());

// Where a file sits for Traktor: its volume and its folder in Traktor's
// "/:" form, relative to that volume. macOS forms: "Macintosh HD" for the
// start-up disk, NAME for /Volumes/NAME/…; Windows forms: the drive with its
// colon.
struct TraktorLocation {
    QString volume;
    QString dir;
    QString file;
    // How a playlist entry names its collection entry: volume + dir + file.
    QString key() const { return volume + dir + file; }
};
TraktorLocation traktor_location(const QString& path, PathForms forms = host_forms());

// A file's size in bytes; -1 when it cannot be read.
using SizeSource = std::function<qint64(const QString& path)>;
qint64 file_size_of(const QString& path);

// The Traktor collection (NML version 19) with one playlist, "Alle Tracks",
// of every file. False, with the reason, when a file's size cannot be read.
bool traktor_nml(const QStringList& files, const TagSource& tags, QByteArray* document, QString* error,
                 const SizeSource& size = file_size_of, PathForms forms = host_forms());

// Seconds of a file as libsndfile reports them (frames / rate, cut down), -1
// when libsndfile cannot open it.
using DurationSource = std::function<long long(const QString& path)>;
long long sndfile_seconds(const QString& path);

// The Serato crate as extended M3U: "#EXTM3U", then "#EXTINF:" seconds ","
// display text, and the path, per file; no line break after the last line.
QByteArray serato_m3u(const QStringList& files, const TagSource& tags, const DurationSource& seconds = sndfile_seconds,
                      PathForms forms = host_forms());

} // namespace selvane
