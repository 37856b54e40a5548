#include "support/tags_fixtures.h"

#include "tags/id3v2.h"

#include <QFile>
#include <QtEndian>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>

#include <stdexcept>

namespace selvane::test {

namespace {

QByteArray le32(quint32 n)
{
    QByteArray out(4, '\0');
    qToLittleEndian(n, out.data());
    return out;
}

QByteArray be32(quint32 n)
{
    QByteArray out(4, '\0');
    qToBigEndian(n, out.data());
    return out;
}

TagLib::String tstr(const QString& s)
{
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

QString qstr(const TagLib::String& s)
{
    return QString::fromUtf8(s.toCString(true));
}

// The standard text frames of a record, by TagLib's identifiers (the year as
// TDRC, which TagLib turns into TYER for a version-3 tag).
const std::pair<const char*, const char*> TEXT_FRAMES[] = {
    {"title", "TIT2"}, {"artist", "TPE1"},      {"album", "TALB"},    {"albumartist", "TPE2"},
    {"date", "TDRC"},  {"tracknumber", "TRCK"}, {"genre", "TCON"},    {"bpm", "TBPM"},
    {"key", "TKEY"},   {"publisher", "TPUB"},   {"composer", "TCOM"},
};

const std::pair<const char*, const char*> USER_TEXTS[] = {
    {"energy", "Energy"},
    {"rg_gain", "replaygain_track_gain"},
    {"rg_peak", "replaygain_track_peak"},
};

void fill_tag(TagLib::ID3v2::Tag& tag, const TagRecord& record, const QByteArray& cover, TagLib::String::Type enc)
{
    using namespace TagLib::ID3v2;
    for (const auto& [key, fid] : TEXT_FRAMES) {
        const QString v = record.value(QLatin1String(key));
        if (v.isEmpty())
            continue;
        auto* frame = new TextIdentificationFrame(TagLib::ByteVector(fid), enc);
        frame->setText(tstr(v));
        tag.addFrame(frame);
    }
    if (const QString c = record.value(QStringLiteral("comment")); !c.isEmpty()) {
        auto* frame = new CommentsFrame(enc);
        frame->setLanguage("eng");
        frame->setText(tstr(c));
        tag.addFrame(frame);
    }
    for (const auto& [key, description] : USER_TEXTS) {
        const QString v = record.value(QLatin1String(key));
        if (v.isEmpty())
            continue;
        auto* frame = new UserTextIdentificationFrame(enc);
        frame->setDescription(description);
        frame->setText(tstr(v));
        tag.addFrame(frame);
    }
    if (const int stars = record.value(QStringLiteral("rating")).toInt(); stars > 0) {
        auto* frame = new PopularimeterFrame();
        frame->setEmail("dj@example.org");
        frame->setRating(stars * 51);
        tag.addFrame(frame);
    }
    if (!cover.isEmpty()) {
        auto* frame = new AttachedPictureFrame();
        frame->setTextEncoding(enc);
        frame->setMimeType(cover.startsWith("\x89PNG") ? "image/png" : "image/jpeg");
        frame->setType(AttachedPictureFrame::FrontCover);
        frame->setDescription(tstr(QStringLiteral("Vorderseite")));
        frame->setPicture(TagLib::ByteVector(cover.constData(), static_cast<unsigned>(cover.size())));
        tag.addFrame(frame);
    }
}

TagLibView view_of(TagLib::ID3v2::Tag* tag)
{
    using namespace TagLib::ID3v2;
    TagLibView view;
    if (!tag)
        return view;
    const FrameListMap& frames = tag->frameListMap();
    const auto first = [&](const char* id) -> Frame* {
        const auto it = frames.find(id);
        return it == frames.end() || it->second.isEmpty() ? nullptr : it->second.front();
    };
    for (const auto& [key, fid] : TEXT_FRAMES) {
        if (Frame* f = first(fid))
            view.record.insert(QLatin1String(key), qstr(f->toString()));
    }
    if (auto* f = dynamic_cast<CommentsFrame*>(first("COMM")))
        view.record.insert(QStringLiteral("comment"), qstr(f->text()));
    for (const auto& [key, description] : USER_TEXTS) {
        if (auto* f = UserTextIdentificationFrame::find(tag, description); f && f->fieldList().size() > 1)
            view.record.insert(QLatin1String(key), qstr(f->fieldList()[1]));
    }
    if (auto* f = dynamic_cast<PopularimeterFrame*>(first("POPM")))
        view.record.insert(QStringLiteral("rating"), QString::number((f->rating() + 50) / 51));
    if (auto* f = dynamic_cast<AttachedPictureFrame*>(first("APIC"))) {
        view.cover = QByteArray(f->picture().data(), f->picture().size());
        view.cover_mime = qstr(f->mimeType());
    }
    return view;
}

} // namespace

QByteArray mp3_audio(int frames)
{
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding, no CRC: 417 bytes a
    // frame; all-zero side information decodes to silence.
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    frame.append(417 - 4, '\0');
    return frame.repeated(frames);
}

QByteArray wav_file(const QList<Chunk>& chunks)
{
    QByteArray body("WAVE");
    for (const auto& [id, data] : chunks) {
        body += id + le32(quint32(data.size())) + data;
        if (data.size() % 2)
            body += '\0';
    }
    return "RIFF" + le32(quint32(body.size())) + body;
}

QByteArray v24_tag_with_packed_lyrics(const TagRecord& record)
{
    QByteArray frames;
    for (const auto& [key, fid] : TEXT_FRAMES) {
        const QString value = record.value(QLatin1String(key));
        if (!value.isEmpty())
            frames += id3_frame(fid, "\x03" + value.toUtf8(), 4);
    }
    // Compressed (0x08) with its data length (0x01); the text inside would
    // have to be unpacked to be re-encoded for version 3.
    const QByteArray lyrics = QByteArray("\x03"
                                         "eng\x00",
                                         5) +
                              QStringLiteral("Zeile").toUtf8();
    const QByteArray body = _syncsafe_enc(quint32(lyrics.size())) + qCompress(lyrics).mid(4);
    frames += QByteArray("USLT") + _syncsafe_enc(quint32(body.size())) + QByteArray("\x00\x09", 2) + body;
    return id3_tag(4, frames);
}

void put_v24_tag_with_packed_lyrics(const QString& path, const TagRecord& record)
{
    const QByteArray tag = v24_tag_with_packed_lyrics(record);
    QByteArray content;
    if (path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        content = in.readAll();
        if (!content.startsWith("RIFF") || content.size() % 2)
            throw std::runtime_error("not a WAV file of even size: " + path.toStdString());
        content += "id3 " + le32(quint32(tag.size())) + tag;
        if (tag.size() % 2)
            content += '\0';
        const QByteArray riff_size = le32(quint32(content.size() - 8));
        content.replace(4, 4, riff_size);
    } else {
        content = tag + mp3_audio();
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QList<Chunk> pcm_chunks(int samples)
{
    QByteArray fmt;
    fmt += QByteArray("\x01\x00\x01\x00", 4); // PCM, mono
    fmt += le32(8000) + le32(16000);          // rate, byte rate
    fmt += QByteArray("\x02\x00\x10\x00", 4); // block align 2, 16 bits
    QByteArray data;
    for (int i = 0; i < samples; ++i)
        data += QByteArray::fromRawData(i % 2 ? "\x00\x10" : "\x00\xF0", 2);
    return {{"fmt ", fmt}, {"data", data}};
}

QByteArray id3_frame(const char* id, const QByteArray& body, int major)
{
    const QByteArray size = major == 4 ? _syncsafe_enc(quint32(body.size())) : be32(quint32(body.size()));
    return QByteArray(id, 4) + size + QByteArray(2, '\0') + body;
}

QByteArray id3_tag(int major, const QByteArray& frames, unsigned char flags, const QByteArray& extended)
{
    QByteArray tag("ID3");
    tag += char(major);
    tag += '\0';
    tag += char(flags);
    tag += _syncsafe_enc(quint32(extended.size() + frames.size()));
    tag += extended + frames;
    if (major == 4 && (flags & 0x10))
        tag += "3DI" + tag.mid(3, 7);
    return tag;
}

QByteArray apic_body(const QByteArray& image, char picture_type, const QByteArray& description)
{
    const QByteArray mime = _image_mime(image).toLatin1();
    return '\0' + mime + '\0' + picture_type + description + '\0' + image;
}

QByteArray png_image()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

QByteArray jpeg_image()
{
    QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    for (int i = 0; i < 200; ++i)
        jpeg += char(i);
    return jpeg + QByteArray("\xFF\xD9", 2);
}

void taglib_write_mp3(const QString& path, const TagRecord& record, const QByteArray& cover, TagLibTag style)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid())
        throw std::runtime_error("TagLib cannot open " + path.toStdString());
    file.strip();
    const bool v3 = style == TagLibTag::V23Utf16;
    fill_tag(*file.ID3v2Tag(true), record, cover, v3 ? TagLib::String::UTF16 : TagLib::String::UTF8);
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4))
        throw std::runtime_error("TagLib cannot save " + path.toStdString());
}

namespace {

// Calls `use` with the ID3v2 tag of an MP3 or WAV file as TagLib reads it,
// or with nullptr.
template <class Use> auto with_taglib_tag(const QString& path, Use&& use)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        TagLib::RIFF::WAV::File file(name.constData(), false);
        return use(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
    }
    TagLib::MPEG::File file(name.constData(), false);
    return use(file.hasID3v2Tag() ? file.ID3v2Tag(false) : nullptr);
}

} // namespace

TagLibView taglib_read(const QString& path)
{
    return with_taglib_tag(path, [](TagLib::ID3v2::Tag* tag) { return view_of(tag); });
}

namespace {

QString hex(const TagLib::ByteVector& data)
{
    return QString::fromLatin1(QByteArray(data.data(), int(data.size())).toHex());
}

QString joined(const TagLib::StringList& list)
{
    QStringList out;
    for (const auto& s : list)
        out << qstr(s);
    return out.join(QLatin1Char('|'));
}

TagLibFrame describe(const TagLib::ID3v2::Frame& frame)
{
    using namespace TagLib::ID3v2;
    TagLibFrame out;
    out.id = QByteArray(frame.frameID().data(), int(frame.frameID().size()));
    const QString sep = QStringLiteral(" / ");
    if (const auto* f = dynamic_cast<const AttachedPictureFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.picture_type = f->type();
        out.description = qstr(f->description());
        out.content = qstr(f->mimeType()) + sep + out.description + sep + hex(f->picture());
    } else if (const auto* f = dynamic_cast<const GeneralEncapsulatedObjectFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.description = qstr(f->description());
        out.content = qstr(f->mimeType()) + sep + qstr(f->fileName()) + sep + out.description + sep + hex(f->object());
    } else if (const auto* f = dynamic_cast<const PrivateFrame*>(&frame)) {
        out.content = qstr(f->owner()) + sep + hex(f->data());
    } else if (const auto* f = dynamic_cast<const UnsynchronizedLyricsFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.content = QString::fromLatin1(f->language().data(), 3) + sep + qstr(f->description()) + sep + qstr(f->text());
    } else if (const auto* f = dynamic_cast<const CommentsFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.description = qstr(f->description());
        out.content = QString::fromLatin1(f->language().data(), int(f->language().size())) + sep +
                      out.description + sep + qstr(f->text());
    } else if (const auto* f = dynamic_cast<const PopularimeterFrame*>(&frame)) {
        out.description = qstr(f->email());
        out.content = out.description + sep + QString::number(f->rating()) + sep + QString::number(f->counter());
    } else if (const auto* f = dynamic_cast<const UniqueFileIdentifierFrame*>(&frame)) {
        out.content = qstr(f->owner()) + sep + hex(f->identifier());
    } else if (const auto* f = dynamic_cast<const UserTextIdentificationFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.description = qstr(f->description());
        out.content = joined(f->fieldList());
    } else if (const auto* f = dynamic_cast<const TextIdentificationFrame*>(&frame)) {
        out.encoding = f->textEncoding();
        out.content = joined(f->fieldList());
    } else {
        out.content = qstr(frame.toString());
    }
    return out;
}

TagLibFrames frames_of(const TagLib::ID3v2::Tag* tag)
{
    TagLibFrames out;
    if (!tag)
        return out;
    out.version = int(tag->header()->majorVersion());
    for (const auto* frame : tag->frameList())
        out.frames << describe(*frame);
    return out;
}

} // namespace

TagLibFrames taglib_frames(const QString& path)
{
    return with_taglib_tag(path, [](TagLib::ID3v2::Tag* tag) { return frames_of(tag); });
}

} // namespace selvane::test
