#pragma once

// Files of the formats read through TagLib as other programs write them: the
// audio encoded by ffmpeg, the tags written by mutagen
// (other_program_tags.py) where each format's own taggers put them.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace selvane::test {

// A second of a tone encoded by ffmpeg in the format `name` ends in (.flac,
// .ogg (Vorbis), .opus, .m4a (AAC), .aiff, .wma, .aac (ADTS), .mp3), at
// `dir`/`name`; the path.
QString ffmpeg_tone(const QString& dir, const QString& name);

// Writes tags into `path` as the format's own taggers do, as `wanted`
// describes them (see other_program_tags.py for its keys); fails the
// calling test and answers false when mutagen cannot.
bool other_program_tags(const QString& path, const QJsonObject& wanted);

// The "tags" entry of such a description: the format's own field names to
// their values.
QJsonObject spec_tags(const QList<QPair<QString, QStringList>>& fields);
// A picture of such a description: ID3/FLAC picture type, the image (its
// MIME type from its signature) and a description.
QJsonObject spec_picture(int type, const QByteArray& image, const QString& description = {});

// A tone file of that format with these tags: ffmpeg_tone, then
// other_program_tags.
QString other_program_file(const QString& dir, const QString& name, const QJsonObject& wanted);

} // namespace selvane::test
