// selvane-cli harmonic: the list in harmonic order with each file's code.
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

TEST(CliHarmonic, PrintsCodesAndPathsInHarmonicOrder)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Mix Ä"));
    const QString w = test::tagged_mp3(dir, QString::fromUtf8("Земфира 12A.mp3"), {{"key", "C#m"}});
    const QString x = test::tagged_mp3(dir, QStringLiteral("B 1B.mp3"), {{"key", "B"}});
    const QString y = test::tagged_mp3(dir, QString::fromUtf8("Café: 8A \"edit\".mp3"), {{"key", "Am "}});
    const QString z = test::tagged_mp3(dir, QStringLiteral("a 1A.mp3"), {{"key", "G#m"}});
    const QString code = test::tagged_mp3(dir, QStringLiteral("Code as key.mp3"), {{"key", "8A"}});
    const QString none = test::tagged_mp3(dir, QStringLiteral("No key.mp3"), {{"key", "o"}});

    const auto listed = run_cli({QStringLiteral("harmonic"), w, x, y, z, code, none});
    EXPECT_EQ(listed.exit_code, 0) << listed.err.toStdString();
    // "Am " and "8A" are one key, ordered by file name.
    EXPECT_EQ(listed.out, QStringLiteral("1B\t%1\n1A\t%2\n8A\t%3\n8A\t%4\n12A\t%5\n-\t%6\n")
                              .arg(x, z, y, code, w, none));

    // A folder stands for its files as the tag editor loads them.
    const auto folder = run_cli({QStringLiteral("harmonic"), dir});
    EXPECT_EQ(folder.exit_code, 0) << folder.err.toStdString();
    EXPECT_EQ(folder.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 6);
    EXPECT_TRUE(folder.out.startsWith(QStringLiteral("1B\t")));

    EXPECT_EQ(run_cli({QStringLiteral("harmonic")}).exit_code, 2);
    const auto gone = run_cli({QStringLiteral("harmonic"), x, QDir(dir).filePath(QStringLiteral("gone.mp3"))});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_EQ(gone.out, QStringLiteral("1B\t%1\n").arg(x));
    EXPECT_TRUE(gone.err.contains(QStringLiteral("gone.mp3: no such file or folder")));
}

TEST(CliHarmonic, NamesWithTabsAndLineBreaksStayOnTheirLine)
{
    const QString dir = test::make_temp_dir(QStringLiteral("tsv"));
    const QString odd = test::tagged_mp3(dir, QString::fromUtf8("Tab\there\nand\r\\ – Ж.mp3"), {{"key", "Am"}});
    const auto listed = run_cli({QStringLiteral("harmonic"), odd});
    EXPECT_EQ(listed.exit_code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, QStringLiteral("8A\t%1/Tab\\there\\nand\\r\\\\ – Ж.mp3\n").arg(dir));
}
