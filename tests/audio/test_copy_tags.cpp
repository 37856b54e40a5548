#include "audio/convert.h"
#include "audio/normalize.h"
#include "audio/tools.h"
#include "tags/copy_tags.h"
#include "tags/file_layout.h"
#include "tags/tag_file.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>

using namespace selvane;

namespace {

const QString STORE = QDir::cleanPath(QStringLiteral(SELVANE_TEST_DATA_DIR "/../../tags/data/store_v24.mp3"));

QString hex_digest(const TagLib::ByteVector& v)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(v.data(), int(v.size())), QCryptographicHash::Sha1).toHex());
}

QString text(const TagLib::String& s)
{
    return QString::fromUtf8(s.toCString(true));
}

// Every frame of an ID3v2 tag as TagLib reads it, one line each: its
// identifier and content, binary frames by a digest of their bytes. Several
// values of a text frame read as one text joined by "/", the form a version
// 2.3 tag holds them in. The front cover's description is left out: the
// program owns that frame and writes it without one.
QStringList frames_of(const TagLib::ID3v2::Tag* tag)
{
    QStringList out;
    if (!tag)
        return out;
    for (const TagLib::ID3v2::Frame* f : tag->frameList()) {
        const QString id = QString::fromLatin1(f->frameID().data(), int(f->frameID().size()));
        if (id == QLatin1String("TDAT") && tag->header()->majorVersion() == 3)
            continue;
        QString content;
        if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f)) {
            content = QString::number(int(apic->type())) + QLatin1Char(' ') + text(apic->mimeType()) + QLatin1Char(' ') +
                      hex_digest(apic->picture());
            if (apic->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                content += QLatin1Char(' ') + text(apic->description());
        } else if (const auto* geob = dynamic_cast<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(f)) {
            content = text(geob->description()) + QLatin1Char(' ') + hex_digest(geob->object());
        } else if (const auto* priv = dynamic_cast<const TagLib::ID3v2::PrivateFrame*>(f)) {
            content = text(priv->owner()) + QLatin1Char(' ') + hex_digest(priv->data());
        } else if (const auto* ufid = dynamic_cast<const TagLib::ID3v2::UniqueFileIdentifierFrame*>(f)) {
            content = text(ufid->owner()) + QLatin1Char(' ') + hex_digest(ufid->identifier());
        } else if (const auto* tf = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(f)) {
            content = text(tf->fieldList().toString("/"));
        } else {
            content = text(f->toString());
        }
        out << id + QStringLiteral(": ") + content;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QStringList mp3_frames(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    return frames_of(file.ID3v2Tag());
}

QStringList wav_frames(const QString& path)
{
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData(), false);
    return frames_of(file.ID3v2Tag());
}

QByteArray store_tag()
{
    QFile in(STORE);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return _mp3_tag_bytes(in);
}

// An audio file of `format` holding the store file's tag in a tag chunk.
void write_tagged_chunk_file(const QString& path, int format)
{
    test::write_sound(path, test::sine(2.0, 0.3, 44100, 2), format | SF_FORMAT_PCM_16);
    QFile io(path);
    ASSERT_TRUE(io.open(QIODevice::ReadWrite));
    _append_tag_chunk(io, store_tag());
}

class CopyTags : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_FFMPEG(QStringLiteral("/usr/bin/ffmpeg"));
        src = test::make_temp_dir(QStringLiteral("copy-src"));
        out = test::make_temp_dir(QStringLiteral("copy-out"));
    }
    void TearDown() override { set_FFMPEG(QString()); }
    LogSink sink()
    {
        return [this](const QString& t) { lines << t; };
    }
    QString in_src(const QString& name) { return QDir(src).filePath(name); }
    QString in_out(const QString& name) { return QDir(out).filePath(name); }

    QString src, out;
    QStringList lines;
};

} // namespace

TEST_F(CopyTags, NormalisedMp3AndWavHoldEveryFrameOfTheSource)
{
    // The store file: comments, other players' ratings, lyrics, a Serato
    // GEOB, a Traktor PRIV, a MusicBrainz UFID, front and back cover.
    const QString mp3 = in_src(QStringLiteral("Café – Ночь 🎧.mp3"));
    ASSERT_TRUE(QFile::copy(STORE, mp3));
    const QString wav = in_src(QStringLiteral("Café – Ночь 🎧.wav"));
    write_tagged_chunk_file(wav, SF_FORMAT_WAV);
    const QStringList source = mp3_frames(STORE);
    ASSERT_GE(source.size(), 17);
    ASSERT_EQ(wav_frames(wav), source);

    ASSERT_EQ(normalize_audio(mp3, out, sink()), FileOutcome::Done) << lines.join(QString()).toStdString();
    ASSERT_EQ(normalize_audio(wav, out, sink()), FileOutcome::Done) << lines.join(QString()).toStdString();
    EXPECT_EQ(mp3_frames(in_out(QStringLiteral("Café – Ночь 🎧.mp3"))), source);
    EXPECT_EQ(wav_frames(in_out(QStringLiteral("Café – Ночь 🎧.wav"))), source);
    // The encoder added no tag of its own: audio frames follow the one tag.
    const QByteArray copy = test::read_file(in_out(QStringLiteral("Café – Ночь 🎧.mp3")));
    const auto audio_at = _id3v2_tag_end(copy.left(10));
    ASSERT_GT(audio_at, 0);
    EXPECT_EQ(quint8(copy.at(audio_at)), 0xFF);
    EXPECT_EQ(quint8(copy.at(audio_at + 1)) & 0xE0, 0xE0);
}

TEST_F(CopyTags, ConvertedCopiesKeepTheFieldsAndTheFrontCover)
{
    const QString mp3 = in_src(QStringLiteral("Store Track.mp3"));
    ASSERT_TRUE(QFile::copy(STORE, mp3));
    const QByteArray front = read_cover(STORE).value_or(QByteArray());
    ASSERT_FALSE(front.isEmpty());

    // MP3 to WAV: the whole tag, as for a normalised copy.
    ASSERT_EQ(convert_audio(mp3, out, QStringLiteral("WAV"), 320, sink()), FileOutcome::Done);
    EXPECT_EQ(wav_frames(in_out(QStringLiteral("Store Track.wav"))), mp3_frames(STORE));

    // MP3 to FLAC: the fields as Vorbis comments, the front cover as picture.
    ASSERT_EQ(convert_audio(mp3, out, QStringLiteral("FLAC"), 320, sink()), FileOutcome::Done);
    const QString flac_path = in_out(QStringLiteral("Store Track.flac"));
    {
        TagLib::FLAC::File flac(QFile::encodeName(flac_path).constData(), false);
        ASSERT_TRUE(flac.xiphComment());
        const auto& fields = flac.xiphComment()->fieldListMap();
        EXPECT_EQ(text(fields["TITLE"].toString("|")), QStringLiteral("Café Night – Ünï"));
        EXPECT_EQ(text(fields["ARTIST"].toString("|")), QStringLiteral("Artist One|Артист Два"));
        EXPECT_EQ(text(fields["DATE"].toString("|")), QStringLiteral("2019-05-01"));
        EXPECT_EQ(text(fields["GENRE"].toString("|")), QStringLiteral("House|Deep House"));
        EXPECT_TRUE(fields["COMMENT"].contains("Real comment"));
        EXPECT_TRUE(text(fields["LYRICS"].toString()).contains(QStringLiteral("Звук два")));
        const auto pictures = flac.pictureList();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures.front()->type(), TagLib::FLAC::Picture::FrontCover);
        EXPECT_EQ(QByteArray(pictures.front()->data().data(), int(pictures.front()->data().size())), front);
    }

    // FLAC to MP3, another source: the fields and the front cover the general
    // reader gives, written by the program's own writer.
    const QString again = test::make_temp_dir(QStringLiteral("copy-again"));
    ASSERT_EQ(convert_audio(flac_path, again, QStringLiteral("MP3"), 192, sink()), FileOutcome::Done);
    const QString back = QDir(again).filePath(QStringLiteral("Store Track.mp3"));
    const TagRecord record = read_tags(back);
    EXPECT_EQ(record.value(QStringLiteral("title")), QStringLiteral("Café Night – Ünï"));
    EXPECT_EQ(record.value(QStringLiteral("album")), QStringLiteral("Store Album"));
    EXPECT_EQ(record.value(QStringLiteral("date")), QStringLiteral("2019-05-01"));
    EXPECT_EQ(read_cover(back), Cover(front));
}

TEST_F(CopyTags, AiffCopyKeepsTheSourceTagChunkAsItStands)
{
    const QString aiff = in_src(QStringLiteral("Dj’s \"Edit\".aiff"));
    write_tagged_chunk_file(aiff, SF_FORMAT_AIFF);
    ASSERT_EQ(normalize_audio(aiff, out, sink()), FileOutcome::Done) << lines.join(QString()).toStdString();
    QFile copy(in_out(QStringLiteral("Dj’s \"Edit\".aiff")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(_aiff_tag_chunk(copy), std::optional<QByteArray>(store_tag()));
}

TEST_F(CopyTags, ACopyThatCannotTakeTheTagsIsRefused)
{
    // A ".wav" that is no RIFF file: the tag has nowhere to go.
    const QString copy = in_out(QStringLiteral("broken.wav"));
    test::write_file(copy, QByteArray("not a wave file at all"));
    const auto fault = carry_tags_to_copy(STORE, copy);
    ASSERT_TRUE(fault.has_value());
    EXPECT_FALSE(fault->isEmpty());
    EXPECT_EQ(test::read_file(copy), QByteArray("not a wave file at all"));
    // A source without any tag gives nothing to do, whatever the copy is.
    const QString bare = in_src(QStringLiteral("bare.wav"));
    test::write_sound(bare, test::sine(0.5, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(carry_tags_to_copy(bare, copy), std::nullopt);
}

TEST(TagLayout, InsertAtStartMovesEveryByteAcrossBlockBoundaries)
{
    constexpr int block = 1 << 20;
    for (const int size : {0, 7, block - 1, block, block + 3, 2 * block + 11}) {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 131 + i / 977) & 0xFF);
        QBuffer buffer;
        buffer.setData(data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        const QByteArray tag = QByteArray("ID3") + QByteArray(4093, '\x5a');
        _insert_at_start(buffer, tag);
        EXPECT_TRUE(buffer.data() == tag + data) << size;
    }
}

TEST(TagLayout, AppendedChunkIsAlignedAndCountedInTheContainerSize)
{
    struct Case {
        QByteArray file;
        QByteArray tag;
        QByteArray expected;
    };
    const QByteArray odd_chunk = QByteArray("junk") + QByteArray("\x03\x00\x00\x00", 4) + "abc";
    const Case cases[] = {
        // A last chunk of odd size without its pad byte gets one first.
        {QByteArray("RIFF") + QByteArray("\x0f\x00\x00\x00", 4) + "WAVE" + odd_chunk, "xyz",
         QByteArray("RIFF") + QByteArray("\x1c\x00\x00\x00", 4) + "WAVE" + odd_chunk + QByteArray(1, '\0') + "id3 " +
             QByteArray("\x03\x00\x00\x00", 4) + "xyz" + QByteArray(1, '\0')},
        // AIFF sizes are big endian, its tag chunk is "ID3 ".
        {QByteArray("FORM") + QByteArray("\x00\x00\x00\x04", 4) + "AIFF", "ab",
         QByteArray("FORM") + QByteArray("\x00\x00\x00\x0e", 4) + "AIFF" + "ID3 " + QByteArray("\x00\x00\x00\x02", 4) +
             "ab"},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        _append_tag_chunk(buffer, c.tag);
        EXPECT_EQ(buffer.data().toHex(' '), c.expected.toHex(' '));
    }
    QBuffer other;
    other.setData("OggS and more bytes");
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    EXPECT_THROW(_append_tag_chunk(other, "x"), LayoutError);
}
