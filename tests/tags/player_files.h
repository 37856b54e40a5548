#pragma once

// Files as players and taggers write them (tests/tags/data/players_*, made by
// tests/tags/tools/make_player_fixtures.py), and what each reader sees in
// them after a save: the raw frames, TagLib's frames and mutagen's.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace selvane::test {

// A copy of a fixture under a DJ's file name in a fresh folder.
QString copy_player_fixture(const QString& fixture, const QString& name);

// One frame of a file's ID3v2 tag as stored: identifier, header and body.
struct RawFrame {
    QByteArray id;
    QByteArray header;
    QByteArray body;
    QByteArray whole() const { return header + body; }
};
// The frames of an MP3 or WAV file's ID3v2 tag, read without the codec, and
// the tag's major version.
struct RawTag {
    int major = 0;
    QList<RawFrame> frames;
    QList<RawFrame> with_id(const char* id) const;
};
RawTag raw_tag(const QString& path);

// The frames with this identifier in a mutagen view (see mutagen_view.h).
QList<QJsonObject> mutagen_frames(const QJsonObject& view, const QString& id);

// A rating frame as TagLib and mutagen see it.
struct SeenRating {
    QString email;
    int rating = -1;
    qint64 count = -1;
    bool operator==(const SeenRating&) const = default;
};
QList<SeenRating> taglib_ratings(const QString& path);
QList<SeenRating> mutagen_ratings(const QJsonObject& view);

} // namespace selvane::test
