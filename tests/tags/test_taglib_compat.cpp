// Tags this system writes read back in TagLib, and tags TagLib writes read here.

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Both tests compare whole records with this one, so a value the writer or reader normalised,
// dropped or added would fail them. The Cyrillic letters and the ♪ lie outside Latin-1, so text
// stored in that encoding could not come back equal.
const TagRecord FULL{{"title", "Ünïcødé — Тест"},
                     {"artist", "Café del Mar"},
                     {"album", "Ночь"},
                     {"albumartist", "Various"},
                     {"date", "2021"},
                     {"tracknumber", "3/12"},
                     {"genre", "Deep House"},
                     {"bpm", "124"},
                     {"key", "8A"},
                     {"energy", "4"},
                     {"publisher", "Label ♪"},
                     {"composer", "Zoë"},
                     {"rating", "4"},
                     {"comment", "Kommentar — ok"},
                     {"rg_gain", "-6.20 dB"},
                     {"rg_peak", "0.988"}};

} // namespace

TEST(TagLibCompat, TagLibReadsWhatIsWritten)
{
    const QString dir = test::make_temp_dir();
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray cover;
        const char* mime;
    };
    // Each container gets a different picture format, so the MIME type read back has to follow the
    // cover's own bytes.
    const Case cases[] = {
        {"a.mp3", test::mp3_audio(), test::png_image(), "image/png"},
        {"b.wav", test::wav_file(test::pcm_chunks(32)), test::jpeg_image(), "image/jpeg"},
    };
    for (const Case& c : cases) {
        const QString path = QDir(dir).filePath(c.name);
        test::write_file(path, c.content);
        // Success is told by the result text; on any other text the test stops, because reading
        // the file back would prove nothing.
        ASSERT_EQ(write_tags(path, FULL, c.cover), QStringLiteral("gespeichert")) << c.name;
        const test::TagLibView view = test::taglib_read(path);
        EXPECT_EQ(view.record, FULL) << c.name;
        EXPECT_EQ(view.cover, c.cover) << c.name;
        EXPECT_EQ(view.cover_mime, QString::fromLatin1(c.mime)) << c.name;
    }
}

TEST(TagLibCompat, ReadsWhatTagLibWrites)
{
    const QString dir = test::make_temp_dir();
    struct Case {
        test::TagLibTag style;
        char major;
        char title_encoding;
        QByteArray cover;
    };
    const Case cases[] = {
        {test::TagLibTag::V23Utf16, 3, 1, test::jpeg_image()},
        {test::TagLibTag::V24Utf8, 4, 3, test::png_image()},
    };
    for (const Case& c : cases) {
        const QString path = QDir(dir).filePath(QStringLiteral("t%1.mp3").arg(int(c.major)));
        test::write_file(path, test::mp3_audio());
        test::taglib_write_mp3(path, FULL, c.cover, c.style);
        // The file is what the case claims: the version and the text encoding.
        const QByteArray raw = test::read_file(path);
        // An ID3v2 tag opens with the three letters ID3, so the byte at index 3 is the major
        // version.
        ASSERT_EQ(raw.at(3), c.major);
        // The frame header takes ten bytes (identifier 4, size 4, flags 2), so the byte after it
        // is the text encoding: 1 for UTF-16 with a byte order mark, 3 for UTF-8.
        ASSERT_EQ(raw.at(raw.indexOf("TIT2") + 10), c.title_encoding);
        // The cast makes a failure print 3 or 4 instead of a control character.
        EXPECT_EQ(read_tags(path), FULL) << int(c.major);
        EXPECT_EQ(read_cover(path), c.cover) << int(c.major);
    }
}
