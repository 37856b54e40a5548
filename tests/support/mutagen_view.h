#pragma once

// What an independent reader, mutagen (Debian's python3-mutagen), sees in an
// audio file: every save is read back through it as well as through TagLib,
// since players and DJ programs built on either must see what was written.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace selvane::test {

// The view tests/support/mutagen_view.py prints:
//   "easy":     mutagen's easy keys to their values ({"artist": ["A", "B"]}),
//   "frames":   for ID3 tags every frame in mutagen's order: "id", and where
//               the frame has them "text" (a list), "desc", "lang", "email",
//               "rating", "count", "mime", "type", "bytes" and "sha1" of the data,
//   "pictures": every picture ("mime", "type", "desc", "bytes", "sha1"),
//   "raw":      the tags of other formats by their own keys (Vorbis comments,
//               MP4 atoms) as lists of texts,
//   "v1":       the ID3v1 tag's fields, or null.
// Fails the calling test (and answers none) when mutagen cannot run.
std::optional<QJsonObject> mutagen_view(const QString& path);

// The texts of the first ID3 frame with this identifier (and this
// description, when given) in a view; empty when there is none.
QStringList mutagen_frame_text(const QJsonObject& view, const QString& id, const QString& desc = {});

// The values of one easy key.
QStringList mutagen_easy(const QJsonObject& view, const QString& key);

// Runs a Python program with mutagen at hand (Debian's /usr/bin/python3),
// as another program writes tags: `args` become sys.argv[1:]. Fails the
// calling test and answers false when it does not succeed.
bool run_mutagen(const QString& program, const QStringList& args);

}  // namespace selvane::test
