#pragma once
// Collection files for DJ software, built from values: the listed files, their
// tag records and their audio facts in, the document's bytes out. Rekordbox's
// collection XML, Traktor's NML and Serato's extended M3U playlist. The paths
// and line breaks take the forms of the platform given; by default the host's,
// where a Linux user exports for a Mac (file://localhost/… locations, line
// feeds). Every value passes format_text first, so any tag gives a document
// its reader can parse.
#include "exchange/dj_values.h"
#include "exchange/format_text.h"
#include "tags/general_reader.h"
#include "tags/tag_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace selvane {

// The Rekordbox collection with one playlist, "All Tracks", of every file.
// Each TRACK carries Rekordbox's attributes in Rekordbox's own order; those
// without a value are left out, apart from the ones every TRACK has.
QByteArray rekordbox_xml(const QStringList& files, const TagSource& tags,
                         const AudioFactsSource& facts = read_audio_facts, PathForms forms = host_forms());

// The Traktor collection (NML version 19) with one playlist, "Alle Tracks",
// of every file. False, with the reason, when a file's size cannot be read.
bool traktor_nml(const QStringList& files, const TagSource& tags, QByteArray* document, QString* error,
                 const AudioFactsSource& facts = read_audio_facts, PathForms forms = host_forms());

// The Serato crate as extended M3U: "#EXTM3U", then "#EXTINF:" whole seconds
// (-1 when unknown) "," display text, and the path, per file, each on one
// line (m3u_line); no line break after the last line.
QByteArray serato_m3u(const QStringList& files, const TagSource& tags,
                      const AudioFactsSource& facts = read_audio_facts, PathForms forms = host_forms());

} // namespace selvane
