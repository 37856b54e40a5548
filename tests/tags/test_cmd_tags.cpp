// selvane-cli tags show / set.

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

QJsonObject json_line(const QString& line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

TEST(CliTags, ShowPrintsOneObjectPerFile)
{
    const QString dir = test::make_temp_dir();
    const QString mp3 = QDir(dir).filePath("a.mp3");
    test::write_file(mp3, test::mp3_audio());
    ASSERT_EQ(write_tags(mp3, {{"title", "Ünï"}, {"bpm", "120"}, {"key", "Am"}}, test::png_image()), SAVED_TEXT);
    const QString plain = QDir(dir).filePath("b.mp3");
    test::write_file(plain, test::mp3_audio());

    const auto r = run_cli({"tags", "show", mp3, plain});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = json_line(lines[0]);
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("Ünï"));
    EXPECT_EQ(first.value("bpm").toString(), QStringLiteral("120"));
    EXPECT_EQ(first.value("cover").toObject().value("bytes").toInt(), test::png_image().size());
    EXPECT_EQ(first.value("cover").toObject().value("mime").toString(), QStringLiteral("image/png"));
    EXPECT_EQ(first.value("path").toString(), mp3);
    EXPECT_EQ(json_line(lines[1]), (QJsonObject{{"path", plain}, {"cover", QJsonValue::Null}}));
}

TEST(CliTags, SetChangesOnlyWhatIsGiven)
{
    const QString dir = test::make_temp_dir();
    const QString a = QDir(dir).filePath("a.mp3");
    const QString b = QDir(dir).filePath("b.wav");
    test::write_file(a, test::mp3_audio());
    test::write_file(b, test::wav_file(test::pcm_chunks()));
    const TagRecord before{{"title", "Keep"}, {"artist", "Old"}, {"bpm", "99"}, {"key", "Am"}};
    ASSERT_EQ(write_tags(a, before, test::jpeg_image()), SAVED_TEXT);
    ASSERT_EQ(write_tags(b, before, std::nullopt), SAVED_TEXT);
    const QString cover = QDir(dir).filePath("cover.png");
    test::write_file(cover, test::png_image());

    auto r = run_cli({"tags", "set", a, b, "artist=New", "comment=Ж", "bpm=", "rating=5", "--cover", cover});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, a + ": gespeichert\n" + b + ": gespeichert\n");
    for (const QString& path : {a, b}) {
        const TagRecord now = read_tags(path);
        EXPECT_EQ(now.value("title"), QStringLiteral("Keep"));
        EXPECT_EQ(now.value("artist"), QStringLiteral("New"));
        EXPECT_EQ(now.value("comment"), QStringLiteral("Ж"));
        EXPECT_EQ(now.value("bpm"), QString());
        EXPECT_EQ(now.value("rating"), QStringLiteral("5"));
        EXPECT_EQ(read_cover(path), test::png_image());
    }

    r = run_cli({"tags", "set", a, "--no-cover", "rating="});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(read_cover(a).has_value());
    EXPECT_EQ(read_tags(a).value("artist"), QStringLiteral("New"));
    EXPECT_EQ(read_tags(a).value("rating"), QString());

    const QString jpeg = QDir(dir).filePath("cover.jpg");
    test::write_file(jpeg, test::jpeg_image());
    r = run_cli({"tags", "set", a, "--cover=" + jpeg, "rating= 2 "});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(read_cover(a), test::jpeg_image());
    EXPECT_EQ(read_tags(a).value("rating"), QStringLiteral("2"));
}

TEST(CliTags, ShowOfAFileThatCannotBeReadFails)
{
    const QString dir = test::make_temp_dir();
    const QString good = QDir(dir).filePath(QStringLiteral("Zoë – «Intro»: Ж 🎧.mp3"));
    test::write_file(good, test::mp3_audio());
    const QString missing = QDir(dir).filePath(QStringLiteral("Нет файла: \"gone\".mp3"));
    // A folder stands for its audio files, as the tag editor loads them.
    const QString folder = QDir(dir).filePath(QStringLiteral("Ordner.mp3"));
    QDir().mkpath(folder);
    const QString inside = QDir(folder).filePath(QStringLiteral("Innen – Track.mp3"));
    test::write_file(inside, test::mp3_audio());
    const QString garbage = QDir(dir).filePath(QStringLiteral("Kaputt – «Flac».flac"));
    test::write_file(garbage, "not audio at all");

    const auto r = run_cli({"tags", "show", missing, good, folder, garbage});
    EXPECT_EQ(r.exit_code, 1);
    // One line per file, in the order given.
    const QStringList objects = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(objects.size(), 4) << r.out.toStdString();
    EXPECT_EQ(json_line(objects[1]), (QJsonObject{{"path", good}, {"cover", QJsonValue::Null}}));
    EXPECT_EQ(QDir::cleanPath(json_line(objects[2]).value("path").toString()), inside);
    for (const int i : {0, 3}) {
        const QJsonObject failed = json_line(objects[i]);
        EXPECT_EQ(failed.value("path").toString(), (QStringList{missing, good, folder, garbage}[i]));
        EXPECT_FALSE(failed.value("error").toString().isEmpty()) << objects[i].toStdString();
        EXPECT_EQ(failed.size(), 2);
    }
    const QStringList errors = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(errors[0].contains(missing) && errors[0].contains("no such file")) << r.err.toStdString();
    EXPECT_TRUE(errors[1].contains(garbage)) << r.err.toStdString();
}

TEST(CliTags, NamesDjsUse)
{
    const QString dir = test::make_temp_dir();
    const char* const names[] = {
        "Пётр Ильич – Щелкунчик (Edit).mp3", "Café del Mar: Déjà vu.wav", "DJ 🎧 \"Night\" 'Mix'.mp3",
        "Ärger – 10: Ünïcödé.WAV",
    };
    for (const char* name : names) {
        const QString path = QDir(dir).filePath(QString::fromUtf8(name));
        test::write_file(path, path.endsWith("mp3") ? test::mp3_audio() : test::wav_file(test::pcm_chunks()));
        const auto set = run_cli({"tags", "set", path, "title=Ёлка", "rating=4"});
        EXPECT_EQ(set.out.toStdString(), (path + ": gespeichert\n").toStdString()) << set.err.toStdString();
        const auto show = run_cli({"tags", "show", path});
        EXPECT_EQ(show.exit_code, 0) << name;
        EXPECT_EQ(json_line(show.out).value("title").toString(), QStringLiteral("Ёлка")) << name;
        EXPECT_EQ(json_line(show.out).value("rating").toString(), QStringLiteral("4")) << name;
    }
}

TEST(CliTags, FailedWritesExitOne)
{
    const QString dir = test::make_temp_dir();
    const QString ogg = QDir(dir).filePath("x.ogg");
    test::write_file(ogg, "OggS");
    const QString bad_wav = QDir(dir).filePath("bad.wav");
    test::write_file(bad_wav, "nope");
    const auto r = run_cli({"tags", "set", ogg, bad_wav, "title=x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, ogg + ": Format nicht unterstützt\n" + bad_wav + ": Ungültige WAV-Datei\n");
}

TEST(CliTags, ARatingIsReadAsTheFormAndTheCsvImportReadIt)
{
    const QDir dir(test::make_temp_dir());
    const QString mp3 = dir.filePath(QStringLiteral("Ночь: «Edit».mp3"));
    test::write_file(mp3, test::mp3_audio());
    ASSERT_EQ(write_tags(mp3, {{"title", "Keep"}, {"rating", "3"}}, test::png_image()), SAVED_TEXT);
    const QString wav = dir.filePath("b.wav");
    test::write_file(wav, test::wav_file(test::pcm_chunks()));
    ASSERT_EQ(write_tags(wav, {{"rating", "2"}}, std::nullopt), SAVED_TEXT);
    const QByteArray mp3_before = test::read_file(mp3);
    const QByteArray wav_before = test::read_file(wav);

    // Refused: each file fails with its line, and nothing of the request is
    // written, the other fields included.
    for (const char* rating : {"999", "0", "6", "3.5", "★★", "4 stars", "x"}) {
        SCOPED_TRACE(rating);
        const auto r =
            run_cli({"tags", "set", mp3, wav, "title=New", QStringLiteral("rating=") + QString::fromUtf8(rating)});
        EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
        const QString line =
            QStringLiteral(": Bewertung „") + QString::fromUtf8(rating) + QStringLiteral("“ ungültig (erlaubt: 1–5)\n");
        EXPECT_EQ(r.out, mp3 + line + wav + line);
        EXPECT_EQ(test::read_file(mp3), mp3_before);
        EXPECT_EQ(test::read_file(wav), wav_before);
    }

    // A whole number written as a spreadsheet writes it lands as its digit.
    const auto r = run_cli({"tags", "set", mp3, wav, "rating= 4,0 "});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, mp3 + ": gespeichert\n" + wav + ": gespeichert\n");
    EXPECT_EQ(read_tags(mp3), (TagRecord{{"title", "Keep"}, {"rating", "4"}}));
    EXPECT_EQ(read_tags(wav), (TagRecord{{"rating", "4"}}));
    EXPECT_EQ(read_cover(mp3), test::png_image());
}

TEST(CliTags, UsageErrors)
{
    const QDir dir(test::make_temp_dir());
    const QString mp3 = dir.filePath("u.mp3");
    test::write_file(mp3, test::mp3_audio());
    ASSERT_EQ(write_tags(mp3, {{"rating", "3"}}, test::png_image()), SAVED_TEXT);
    // Nothing of these may end up as a cover.
    const QString empty = dir.filePath(QStringLiteral("leer: «cover».png"));
    test::write_file(empty, {});
    const QString wav = dir.filePath(QStringLiteral("Звук.jpg"));
    test::write_file(wav, test::wav_file(test::pcm_chunks()));
    const QString gif = dir.filePath("c.gif");
    test::write_file(gif, "GIF89a....");
    // A PNG signature in front of more than 20 MB, as a sparse file.
    const QString huge = dir.filePath(QStringLiteral("Riesig – 21 MB.png"));
    test::write_file(huge, test::png_image());
    ASSERT_TRUE(QFile::resize(huge, (qint64(21) << 20)));
    struct Case {
        QStringList args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"tags"}, "show"},
        {{"tags", "list"}, "list"},
        {{"tags", "show"}, "PATH"},
        {{"tags", "set", mp3, "mood=happy"}, "mood"},
        {{"tags", "set", mp3}, "nothing"},
        {{"tags", "set", "title=x"}, "PATH"},
        {{"tags", "set", mp3, "title=x", mp3}, "before"},
        {{"tags", "set", mp3, "--cover", "/nonexistent/c.png"}, "c.png"},
        {{"tags", "set", mp3, "--no-cover", "--cover", mp3}, "once"},
        {{"tags", "set", mp3, "--frob"}, "--frob"},
        {{"tags", "set", mp3, "--cover", empty}, "PNG or JPEG"},
        {{"tags", "set", mp3, "--cover", wav}, "PNG or JPEG"},
        {{"tags", "set", mp3, "--cover", gif}, "PNG or JPEG"},
        {{"tags", "set", mp3, "--cover", "/dev/zero"}, "regular file"},
        {{"tags", "set", mp3, "--cover", dir.path()}, "regular file"},
        {{"tags", "set", mp3, "--cover", huge}, "20 MB"},
    };
    const QByteArray before = test::read_file(mp3);
    for (const Case& c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_EQ(test::read_file(mp3), before);
}
