#pragma once

// The one door to a file's tags and cover. MP3 files carry an ID3v2 tag at
// their start, WAV files one in an "id3 " chunk; every other format is read
// through TagLib and cannot be written.

#include "tags/id3v2.h"
#include "tags/tag_record.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace selvane {

// Fixed result texts of write_tags.
inline const QString SAVED_TEXT = QStringLiteral("gespeichert");
inline const QString UNSUPPORTED_TEXT = QStringLiteral("Format nicht unterstützt");
inline const QString INVALID_WAV_TEXT = QStringLiteral("Ungültige WAV-Datei");
inline const QString ERROR_PREFIX = QStringLiteral("Fehler: ");

// File kinds by the lower-cased extension; the content is not sniffed.
bool _is_wav(const QString& path);
bool _is_mp3(const QString& path);

// Never throw: any failure gives the empty record or no cover. An MP3's or
// WAV's cover is its front cover, else its picture of type "other" (see
// _extract_cover_from_id3v2); a back cover alone is none.
TagRecord read_tags(const QString& path);
Cover read_cover(const QString& path);
// Every picture of an MP3 or WAV file's ID3v2 tag, in tag order; empty for
// other formats and on any failure.
std::vector<Id3Picture> read_pictures(const QString& path);

// What a save did. `text` is one of the fixed result texts, SAVED_TEXT
// whenever the file was written. `dropped` names frames of the old tag that
// ID3v2.3 cannot hold and that were left out of a successful save (see
// _carry_frames); message() says so after the result text, so callers that
// compare `text` keep counting the save as a success.
struct TagSaveResult {
    QString text;
    QStringList dropped;

    bool saved() const { return text == SAVED_TEXT; }
    // " – in ID3v2.3 nicht darstellbar, verworfen: …" naming `dropped`, or
    // empty when nothing was left out.
    QString note() const;
    // The result text followed by the note.
    QString message() const;
};

// Writes a new tag built from `record` and `cover` in place of the old one,
// carrying over every frame of the old tag that the record and the cover do
// not own (_carry_frames); never throws. The file is replaced atomically; on
// any failure it stays as it was. The file's write lock is held while it is
// written, and a file removed or renamed meanwhile is not brought back
// ("changed while being written").
TagSaveResult save_tags(const QString& path, const TagRecord& record, const Cover& cover);
// A change laid over a file's current record and cover. It answers a text
// to refuse the save (nothing is written, and the text is the result), or
// none to write.
using TagChange = std::function<std::optional<QString>(TagRecord& record, Cover& cover)>;

// The read-change-write of every tool that sets some fields of a file: reads
// the file's record and cover, lets `change` change them and saves them as
// save_tags does, holding the file's write lock (FileLock) from before the
// read until the new file is in place, so two writers of one file both keep
// their edits.
// `removal` names further pictures the save removes from the old tag (see
// PictureRemoval); the change still decides the cover itself.
TagSaveResult update_tags(const QString& path, const TagChange& change, const PictureRemoval& removal = {});

// save_tags(...).text, for callers that only count successes.
QString write_tags(const QString& path, const TagRecord& record, const Cover& cover);

// Runs after every save that wrote a file, on the thread that saved it, once
// the file is no longer locked: the library index keeps the file's entry up
// to date through it. Set once at start, before any save.
void set_after_save(std::function<void(const QString& path)> hook);

// The bytes of an MP3 or WAV file's ID3v2 tag as the readers see them
// (empty without a tag); none when the file cannot be read.
std::optional<QByteArray> _read_id3v2_bytes(const QString& path);

// Internal steps, public for the tests.
TagRecord _read_wav_tags(const QString& path);
TagSaveResult _write_mp3_tags(const QString& path, const TagRecord& record, const Cover& cover);
TagSaveResult _write_wav_tags(const QString& path, const TagRecord& record, const Cover& cover);

// (artist, title) guessed from a file name without its extension.
std::pair<QString, QString> _parse_filename(const QString& stem);

} // namespace selvane
