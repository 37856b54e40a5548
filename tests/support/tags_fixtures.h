#pragma once

// Fixture makers of the tag tests, also used to generate the fuzzer's seeds.

#include "tags/tag_record.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>

namespace selvane::test {

// The bytes of a literal, embedded zeros included.
template <std::size_t N> QByteArray bytes(const char (&data)[N])
{
    return QByteArray(data, N - 1);
}

// Silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz) that TagLib and
// decoders accept as audio.
QByteArray mp3_audio(int frames = 8);

// A RIFF/WAVE file of the given chunks (odd chunks get their pad byte) with a
// correct RIFF size.
using Chunk = QPair<QByteArray, QByteArray>;
QByteArray wav_file(const QList<Chunk>& chunks);
// "fmt " and "data" chunks of a short 16-bit mono PCM sound.
QList<Chunk> pcm_chunks(int samples = 64);

// One ID3v2 frame; major 4 writes a syncsafe size, others a plain one.
QByteArray id3_frame(const char* id, const QByteArray& body, int major = 3);
// A tag header over `frames`, with optional flags, extended header bytes
// (counted in the size) and a version-4 footer.
QByteArray id3_tag(int major, const QByteArray& frames, unsigned char flags = 0, const QByteArray& extended = {});

// An APIC body: Latin-1 description, MIME type by signature, picture type.
QByteArray apic_body(const QByteArray& image, char picture_type, const QByteArray& description = {});

// A version-4 tag holding the record's fields that have a standard text
// frame (as UTF-8) and one compressed lyrics frame, which ID3v2.3 cannot hold:
// the next save leaves it out and its result names it (PACKED_LYRICS_NOTE).
QByteArray v24_tag_with_packed_lyrics(const TagRecord& record);
// Gives a file that tag: an MP3 file becomes the tag and silent frames, a WAV
// file without a tag gets it as its "id3 " chunk (its audio stays).
void put_v24_tag_with_packed_lyrics(const QString& path, const TagRecord& record);
// What TagSaveResult::message() adds after "gespeichert" for such a file.
inline const QString PACKED_LYRICS_NOTE =
    QStringLiteral(" \u2013 in ID3v2.3 nicht darstellbar, verworfen: USLT (komprimiert)");
// The same note as an English run shows it.
inline const QString PACKED_LYRICS_NOTE_EN =
    QStringLiteral(" \u2013 cannot be stored in ID3v2.3, left out: USLT (compressed)");

// Small images: a real 1x1 PNG and a JPEG-signed blob.
QByteArray png_image();
QByteArray jpeg_image();

// Writes an ID3v2 tag with TagLib into an existing MP3 file (other tags
// stripped): version 3 with UTF-16 text, or version 4 with UTF-8.
enum class TagLibTag { V23Utf16, V24Utf8 };
void taglib_write_mp3(const QString& path, const TagRecord& record, const QByteArray& cover, TagLibTag style);

// What TagLib reads from an MP3 or WAV file: the fields this system writes,
// keyed as in a TagRecord, and the first picture.
struct TagLibView {
    TagRecord record;
    QByteArray cover;
    QString cover_mime;
};
TagLibView taglib_read(const QString& path);

// One ID3v2 frame as TagLib reads it, in the order of the tag: identifier,
// the text encoding where the frame has one (-1 otherwise), the picture type
// of an APIC (-1 otherwise), the description of TXXX, APIC and COMM or the
// owner of a POPM, and its content
// as one text made of the fields of its type (data as hex), so frames can be
// compared across tag versions.
struct TagLibFrame {
    QByteArray id;
    int encoding = -1;
    int picture_type = -1;
    QString description;
    QString content;
};
struct TagLibFrames {
    int version = 0; // 3 or 4; 0 without a tag
    QList<TagLibFrame> frames;
};
TagLibFrames taglib_frames(const QString& path);

} // namespace selvane::test
