// selvane-cli tags show / set.

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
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
    EXPECT_EQ(json_line(lines[1]), (QJsonObject{{"cover", QJsonValue::Null}}));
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

    auto r = run_cli({"tags", "set", a, b, "artist=New", "comment=Ж", "bpm=", "--cover", cover});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, a + ": gespeichert\n" + b + ": gespeichert\n");
    for (const QString& path : {a, b}) {
        const TagRecord now = read_tags(path);
        EXPECT_EQ(now.value("title"), QStringLiteral("Keep"));
        EXPECT_EQ(now.value("artist"), QStringLiteral("New"));
        EXPECT_EQ(now.value("comment"), QStringLiteral("Ж"));
        EXPECT_EQ(now.value("bpm"), QString());
        EXPECT_EQ(read_cover(path), test::png_image());
    }

    r = run_cli({"tags", "set", a, "--no-cover"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(read_cover(a).has_value());
    EXPECT_EQ(read_tags(a).value("artist"), QStringLiteral("New"));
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

TEST(CliTags, UsageErrors)
{
    const QString mp3 = QDir(test::make_temp_dir()).filePath("u.mp3");
    test::write_file(mp3, test::mp3_audio());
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
