// Every writing command with the file names DJs really have, and a disk that
// fills up under each of them.
#include "support/audio_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace selvane;
using test::run_cli;

namespace {

// Stems whose names, with ".mp3" or ".wav", are 246 bytes long or full of
// what file names hold: any script, emoji, quotes, colons, blanks.
QStringList dj_stems()
{
    return {QString(242, QLatin1Char('x')).replace(40, 3, QStringLiteral(" - ")),
            QStringLiteral("Земфира — Хочешь? (Live) 🎤"), QStringLiteral("DJ \"Koze\": Pick Up – Café Mix"),
            QStringLiteral("夜に駆ける 'Edit'")};
}

QStringList hidden_and_visible(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FileNames, EveryWritingCommandTakesAnyName)
{
    const QString src = test::make_temp_dir(QStringLiteral("Quelle Ä"));
    const QString out = test::make_temp_dir(QStringLiteral("Ziel Ж"));
    for (const QString& stem : dj_stems()) {
        SCOPED_TRACE(stem.toStdString());
        const QString wav = src + QLatin1Char('/') + stem + QStringLiteral(".wav");
        const QString mp3 = src + QLatin1Char('/') + stem + QStringLiteral(".mp3");
        ASSERT_EQ(QFile::encodeName(QFileInfo(wav).fileName()).size() <= 255, true);
        test::write_sound(wav, test::sine(2.0, 0.1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        test::ffmpeg({QStringLiteral("-i"), QStringLiteral("file:") + wav, QStringLiteral("-b:a"),
                      QStringLiteral("128k"), QStringLiteral("file:") + mp3});

        const auto norm = run_cli({"normalize", "--out", out, wav, mp3});
        EXPECT_EQ(norm.exit_code, 0) << norm.out.toStdString() << norm.err.toStdString();
        EXPECT_EQ(norm.out.count(QStringLiteral("[OK]")), 2) << norm.out.toStdString();
        EXPECT_TRUE(QFileInfo(out + QLatin1Char('/') + QFileInfo(wav).fileName()).size() > 0);
        EXPECT_TRUE(QFileInfo(out + QLatin1Char('/') + QFileInfo(mp3).fileName()).size() > 0);

        const auto conv = run_cli({"convert", "--format", "FLAC", "--out", out, wav});
        EXPECT_EQ(conv.exit_code, 0) << conv.out.toStdString() << conv.err.toStdString();
        EXPECT_TRUE(QFileInfo(out + QLatin1Char('/') + stem + QStringLiteral(".flac")).size() > 0);

        const auto tags = run_cli({"tags", "set", mp3, wav, "title=" + stem});
        EXPECT_EQ(tags.exit_code, 0) << tags.out.toStdString() << tags.err.toStdString();
        const auto show = run_cli({"tags", "show", mp3, wav});
        const QStringList lines = show.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << show.out.toStdString();
        for (const QString& line : lines)
            EXPECT_EQ(QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("title")).toString(), stem);
    }
    EXPECT_EQ(hidden_and_visible(src).size(), 2 * dj_stems().size());
    EXPECT_EQ(hidden_and_visible(out).size(), 3 * dj_stems().size());
}

TEST(FileNames, AFullDiskWhileSavingTagsIsNamedAndTheFileKept)
{
#ifdef Q_OS_UNIX
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
#endif
    const QString dir = test::make_temp_dir(QStringLiteral("voll"));
    const QByteArray mount_point = QFile::encodeName(dir);
    if (std::system(("mount -t tmpfs -o size=300k tmpfs '" + mount_point + "' 2>/dev/null").constData()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const QString path = dir + QStringLiteral("/Ночь: Intro.mp3");
    const QByteArray original = test::mp3_audio(500); // about 200 KB: a second copy does not fit
    test::write_file(path, original);
    const auto r = run_cli({"tags", "set", path, "title=Neu"});
    EXPECT_EQ(r.exit_code, 1);
    const QString said = r.out + r.err;
    EXPECT_TRUE(said.contains(path)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("No space left on device"))) << said.toStdString();
    EXPECT_EQ(test::read_file(path), original);
    EXPECT_EQ(hidden_and_visible(dir), QStringList{QFileInfo(path).fileName()});
    ASSERT_EQ(std::system(("umount '" + mount_point + "'").constData()), 0);
}
