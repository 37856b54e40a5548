// Pictures as taggers store them: a back cover alone, front and back covers
// with descriptions, a GIF front cover beside a picture of type "other". A
// save keeps every picture it was not asked to change as it was; the cover
// is the front cover, else a picture of type "other", never a back cover;
// --no-cover removes the pictures named.

#include "player_files.h"
#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Every picture as mutagen sees it: type, MIME type, description, image.
QStringList mutagen_pictures(const QString& path)
{
    QStringList out;
    const auto view = test::mutagen_view(path);
    if (!view)
        return {QStringLiteral("(unreadable)")};
    for (const QJsonValue& v : view->value(QStringLiteral("pictures")).toArray()) {
        const QJsonObject p = v.toObject();
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(p.value("type").toInt())
                   .arg(p.value("mime").toString(), p.value("desc").toString(), p.value("sha1").toString());
    }
    return out;
}

// The same by TagLib: type and "MIME / description / image as hex".
QStringList taglib_pictures(const QString& path)
{
    QStringList out;
    for (const test::TagLibFrame& f : test::taglib_frames(path).frames) {
        if (f.id == "APIC")
            out << QString::number(f.picture_type) + ' ' + f.content;
    }
    return out;
}

QList<QByteArray> raw_pictures(const QString& path)
{
    QList<QByteArray> out;
    for (const test::RawFrame& f : test::raw_tag(path).with_id("APIC"))
        out << f.whole();
    return out;
}

// The pictures of `all` whose type (the first word) is one of `types`.
QStringList of_types(const QStringList& all, const QList<int>& types)
{
    QStringList out;
    for (const QString& p : all) {
        if (types.contains(p.section(' ', 0, 0).toInt()))
            out << p;
    }
    return out;
}

QJsonObject shown(const QStringList& args)
{
    const auto r = test::run_cli(QStringList{"tags", "show"} + args);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

struct Fixture {
    const char* file;
    const char* name;
    QList<int> types;  // the picture types in the file, in order
    const char* cover; // the cover's MIME type; null without one
};

const Fixture FIXTURES[] = {
    {"players_pictures_back_gif.mp3", "Rückseite – «Back» only 🎧.mp3", {4}, nullptr},
    {"players_pictures_front_back.mp3", "Обложка: Front & Back.mp3", {3, 4}, "image/png"},
    {"players_pictures_front_back_v24.mp3", "Café – v2.4 'Covers'.mp3", {3, 4}, "image/png"},
    {"players_pictures_other.mp3", "Old Tagger — Other + GIF.mp3", {3, 0}, "image/gif"},
    // A picture of type "other" alone is the cover, as for every player.
    {"players_pictures_ffmpeg.mp3", "ffmpeg – «Attached» Pic.mp3", {0}, "image/png"},
};

} // namespace

TEST(PlayersPictures, ASaveOfOtherFieldsKeepsEveryPicture)
{
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        const QString path = test::copy_player_fixture(QString::fromLatin1(f.file), QString::fromUtf8(f.name));
        const QStringList by_mutagen = mutagen_pictures(path);
        const QStringList by_taglib = taglib_pictures(path);
        const QList<QByteArray> raw = raw_pictures(path);
        ASSERT_EQ(by_mutagen.size(), f.types.size());

        // The cover is the front cover alone; --pictures names them all.
        const QJsonObject before = shown({"--pictures", path});
        if (f.cover) {
            EXPECT_EQ(before.value("cover").toObject().value("mime").toString(), f.cover);
        } else {
            EXPECT_TRUE(before.value("cover").isNull());
        }
        const QJsonArray listed = before.value("pictures").toArray();
        ASSERT_EQ(listed.size(), f.types.size());
        for (qsizetype i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i].toObject().value("type").toInt(), f.types[i]);

        for (const QStringList& change : {QStringList{"title=Neu – Ж"}, QStringList{"rating=3", "bpm=128"}}) {
            const auto r = test::run_cli(QStringList{"tags", "set", path} + change);
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(mutagen_pictures(path), by_mutagen);
            EXPECT_EQ(taglib_pictures(path), by_taglib);
            // A version-3 file keeps each APIC frame whole, header included.
            if (!QByteArray(f.file).contains("v24")) {
                EXPECT_EQ(raw_pictures(path), raw);
            }
        }
        EXPECT_EQ(shown({path}).value("cover"), before.value("cover"));
    }
}

TEST(PlayersPictures, NoCoverRemovesThePicturesNamed)
{
    struct Case {
        QStringList args;
        QList<int> removed;
    };
    // By default the pictures that may be the cover go: front covers and
    // those of type "other".
    const Case cases[] = {
        {{"--no-cover"}, {3, 0}},
        {{"--no-cover", "front"}, {3, 0}},
        {{"--no-cover", "back"}, {4}},
        {{"--no-cover=all"}, {0, 3, 4}},
        {{"--no-cover", "all", "title=Ohne Bilder"}, {0, 3, 4}},
    };
    for (const Fixture& f : FIXTURES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.file) + " " + c.args.join(' ').toStdString());
            const QString path = test::copy_player_fixture(QString::fromLatin1(f.file), QString::fromUtf8(f.name));
            const QStringList by_mutagen = mutagen_pictures(path);
            const QStringList by_taglib = taglib_pictures(path);
            QList<int> left;
            for (int type : f.types) {
                if (!c.removed.contains(type))
                    left << type;
            }
            const auto r = test::run_cli(QStringList{"tags", "set", path} + c.args);
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(mutagen_pictures(path), of_types(by_mutagen, left));
            EXPECT_EQ(taglib_pictures(path), of_types(by_taglib, left));
            const bool front_left = left.contains(3) || left.contains(0);
            EXPECT_EQ(read_cover(path).has_value(), front_left);
            EXPECT_EQ(shown({path}).value("cover").isNull(), !front_left);
            // find tells the files without a cover.
            const auto found = test::run_cli({"find", "--missing", "cover", path});
            EXPECT_EQ(found.exit_code, 0) << found.err.toStdString();
            EXPECT_EQ(found.out.trimmed().isEmpty(), front_left) << found.out.toStdString();
        }
    }
    // A word that names no pictures is a usage error, and "all" as a path
    // is given as ./all.
    const auto wrong = test::run_cli({"tags", "set", "x.mp3", "--no-cover=some"});
    EXPECT_EQ(wrong.exit_code, 2) << wrong.err.toStdString();
}

TEST(PlayersPictures, ANewCoverIsAFrontCoverOfItsOwnFormat)
{
    // A back cover alone: the new cover comes beside it, which stays.
    const QString path = test::copy_player_fixture(QStringLiteral("players_pictures_back_gif.mp3"),
                                                   QStringLiteral("Neues Cover – «Front» Ж.mp3"));
    const QStringList back = mutagen_pictures(path);
    const QList<QByteArray> raw_back = raw_pictures(path);
    const QString png = QDir(test::make_temp_dir()).filePath(QStringLiteral("cover – Ж.png"));
    test::write_file(png, test::png_image());
    const auto r = test::run_cli({"tags", "set", path, "--cover", png});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(read_cover(path), test::png_image());
    const QStringList now = mutagen_pictures(path);
    ASSERT_EQ(now.size(), 2);
    EXPECT_TRUE(now[0].startsWith("3 image/png ")) << now[0].toStdString();
    EXPECT_EQ(now[1], back[0]);
    EXPECT_EQ(raw_pictures(path).value(1), raw_back.value(0));
    EXPECT_TRUE(taglib_pictures(path).value(0).startsWith("3 image/png / "));

    // Whatever the image, its MIME type is its own format's.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    struct Case {
        QByteArray image;
        const char* mime;
    };
    const Case cases[] = {
        {test::png_image(), "image/png"},
        {test::jpeg_image(), "image/jpeg"},
        {gif, "image/gif"},
        {QByteArray("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14) + QByteArray(44, '\0'), "image/bmp"},
        {QByteArray(
             "RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00",
             34),
         "image/webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        const QString file = test::copy_player_fixture(QStringLiteral("players_pictures_front_back.mp3"),
                                                       QStringLiteral("Format – Bild.mp3"));
        ASSERT_TRUE(update_tags(file, [&](TagRecord&, Cover& cover) {
                        cover = c.image;
                        return std::optional<QString>();
                    }).saved());
        EXPECT_EQ(read_cover(file), c.image);
        const QStringList pictures = taglib_pictures(file);
        ASSERT_EQ(pictures.size(), 2);
        EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("3 %1 / ").arg(c.mime))) << pictures[0].toStdString();
        EXPECT_TRUE(mutagen_pictures(file).value(0).startsWith(QStringLiteral("3 %1 ").arg(c.mime)));
        // The back cover stays as the tagger wrote it.
        EXPECT_TRUE(pictures[1].startsWith("4 image/jpeg / Back / ")) << pictures[1].toStdString();
    }
}
