#include "analysis_fixtures.h"

#include "editor/logic/platform_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace selvane;
using namespace selvane::test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(PlatformCompare, HeadingsNamePlatformAndTarget)
{
    QStringList headings;
    for (const Platform& p : PLATFORMS)
        headings << platform_heading(p);
    EXPECT_EQ(headings, (QStringList{"Spotify (-14)", "Apple Music (-16)", "YouTube (-14)", "Tidal (-14)",
                                     "Beatport (-8)", "SoundCloud (-8)"}));
}

TEST(PlatformCompare, ColumnsFitTheRoomDownToTheirLeastWidths)
{
    const QList<std::pair<int, int>> widths{{220, 120}, {80, 60}, {100, 70}, {100, 70}};
    struct Case {
        int available;
        QList<int> fitted;
    };
    const Case cases[] = {
        {600, {220, 80, 100, 100}}, // room enough: as designed
        {500, {220, 80, 100, 100}},
        {450, {193, 74, 92, 91}},   // each gives up its share of 50
        {300, {120, 60, 70, 70}}, // never below the least widths
        {0, {120, 60, 70, 70}},
    };
    for (const Case& c : cases) {
        const QList<int> fitted = fit_column_widths(widths, c.available);
        EXPECT_EQ(fitted, c.fitted) << c.available;
        int sum = 0;
        for (int w : fitted)
            sum += w;
        if (c.available >= 320) {
            EXPECT_EQ(sum, std::min(c.available, 500)) << c.available;
        }
    }
}

TEST(PlatformCompare, RowsShowDistanceToEachTargetAndTheWorstTone)
{
    const QString ok = QStringLiteral("✓");
    const struct {
        double loudness;
        const char* text;
        QStringList cells; // Spotify, Apple Music, YouTube, Tidal, Beatport, SoundCloud
        RowTone tone;
    } cases[] = {
        // d = 1.0 for Apple Music is still within the target.
        {-15.0, "-15.0", {ok, ok, ok, ok, "↑ 7.0 dB", "↑ 7.0 dB"}, RowTone::Quiet},
        // d = 1.5 is more than 1.
        {-6.5, "-6.5", {"↓ 7.5 dB", "↓ 9.5 dB", "↓ 7.5 dB", "↓ 7.5 dB", "↓ 1.5 dB", "↓ 1.5 dB"}, RowTone::Loud},
        {-9.0, "-9.0", {"↓ 5.0 dB", "↓ 7.0 dB", "↓ 5.0 dB", "↓ 5.0 dB", ok, ok}, RowTone::Loud},
        // d = -2 is within; too loud anywhere wins over too quiet.
        {-16.0, "-16.0", {ok, ok, ok, ok, "↑ 8.0 dB", "↑ 8.0 dB"}, RowTone::Quiet},
        {-12.0, "-12.0", {"↓ 2.0 dB", "↓ 4.0 dB", "↓ 2.0 dB", "↓ 2.0 dB", "↑ 4.0 dB", "↑ 4.0 dB"}, RowTone::Loud},
        {-18.04, "-18.0", {"↑ 4.0 dB", "↑ 2.0 dB", "↑ 4.0 dB", "↑ 4.0 dB", "↑ 10.0 dB", "↑ 10.0 dB"}, RowTone::Quiet},
        // Digital silence.
        {-kInf, "-inf", {"↑ inf dB", "↑ inf dB", "↑ inf dB", "↑ inf dB", "↑ inf dB", "↑ inf dB"}, RowTone::Quiet},
        // Not measured.
        {kNaN, "—", {"—", "—", "—", "—", "—", "—"}, RowTone::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CompareRow row = compare_row(QStringLiteral("Café – Ночь.mp3"), c.loudness);
        EXPECT_EQ(row.name, QStringLiteral("Café – Ночь.mp3"));
        EXPECT_EQ(row.loudness_text, QString::fromUtf8(c.text));
        EXPECT_EQ(row.cells, c.cells);
        EXPECT_EQ(row.tone, c.tone);
    }
}

TEST(PlatformCompare, ToneFollowsTheWorstCell)
{
    using V = Verdict;
    const struct {
        std::vector<Verdict> verdicts;
        RowTone tone;
    } cases[] = {
        {{V::Ok, V::Ok, V::Ok}, RowTone::Ok},
        {{V::Ok, V::TooQuiet, V::Ok}, RowTone::Quiet},
        {{V::TooQuiet, V::TooLoud}, RowTone::Loud},
        {{V::TooLoud, V::Ok}, RowTone::Loud},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row_tone(c.verdicts), c.tone);
}

TEST(PlatformCompare, MeasuresFilesAndKeepsFailuresAsUnmeasured)
{
    const QString dir = make_temp_dir(QStringLiteral("compare"));
    const QString quiet = tone_at(dir, QStringLiteral("Intro: Theme – Тема.wav"), -15.02);
    const QString loud = tone_at(dir, QStringLiteral("Peak \"Time\" 🔥.wav"), -6.5);
    const QString silent = dir + QStringLiteral("/Stille.wav");
    write_sound(silent, silence(2.0), kFloatWav);
    const QString broken = dir + QStringLiteral("/Kaputt – Сломан.wav");
    write_file(broken, "RIFF but not really");
    const QStringList files{quiet, loud, silent, broken};

    CompareResults results;
    QString log;
    for (const QString& f : files)
        compare_measure(f, [&log](const QString& t) { log += t; }, results);
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("  Intro: Theme – Тема.wav: -15.0 LUFS"));
    EXPECT_EQ(lines[1], QStringLiteral("  Peak \"Time\" 🔥.wav: -6.5 LUFS"));
    EXPECT_EQ(lines[2], QStringLiteral("  Stille.wav: -inf LUFS"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  ✗ Kaputt – Сломан.wav: Datei nicht lesbar: "))) << log.toStdString();

    const std::vector<CompareRow> rows = compare_rows(files, results);
    ASSERT_EQ(rows.size(), 4u);
    const RowTone tones[] = {RowTone::Quiet, RowTone::Loud, RowTone::Quiet, RowTone::None};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].tone, tones[i]) << i;
    EXPECT_EQ(rows[1].cells.first(), QStringLiteral("↓ 7.5 dB"));
    EXPECT_EQ(rows[3].name, QStringLiteral("Kaputt – Сломан.wav"));
    EXPECT_EQ(rows[3].loudness_text, QStringLiteral("—"));
}
