// Camelot codes of key tags: the wheel's counts and colours and the harmonic
// order of a list, from records alone.
#include "editor/logic/harmonic.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cmath>

using namespace selvane;

namespace {

// A list whose records carry only a key tag (absent for "<none>").
struct KeyedList {
    QStringList files;
    QHash<QString, TagRecord> records;
    void add(const QString& path, const QString& key)
    {
        files << path;
        TagRecord r;
        if (key != QLatin1String("<none>"))
            r.insert(QStringLiteral("key"), key);
        records.insert(path, r);
    }
    TagSource source() const
    {
        return [this](const QString& p) { return records.value(p); };
    }
};

} // namespace

TEST(Harmonic, KeyTextsInEveryNotationFindTheirCode)
{
    const struct {
        const char* key;
        const char* code; // "" for none
    } cases[] = {
        {"Am", "8A"},   {"Am ", "8A"}, {" C#m\t", "12A"}, {"Db", "3B"},      {"C#", "3B"}, {"B", "1B"},
        {"G#m", "1A"},  {"8A", "8A"},  {"am", "8A"},       {"A minor", "8A"}, {"", ""},     {"Bbm", "3A"},
        {"1m", "8A"},   {"08A", "8A"}, {"E♭m", "2A"},      {"o", ""},         {"Xm", ""},
    };
    for (const auto& c : cases) {
        const auto key = tag_key(QString::fromUtf8(c.key));
        EXPECT_EQ(key ? key->to_camelot() : QString(), QString::fromUtf8(c.code)) << c.key;
    }
}

TEST(Harmonic, WheelCountsAndLabels)
{
    KeyedList list;
    list.add(QStringLiteral("/m/Café.mp3"), QStringLiteral("Db"));
    list.add(QStringLiteral("/m/Дискотека.mp3"), QStringLiteral("C#"));
    list.add(QStringLiteral("/m/a.mp3"), QStringLiteral("Am"));
    list.add(QStringLiteral("/m/b.mp3"), QStringLiteral("Am "));
    list.add(QStringLiteral("/m/c.mp3"), QStringLiteral("8A"));
    list.add(QStringLiteral("/m/d.mp3"), QStringLiteral("<none>"));
    list.add(QStringLiteral("/m/e.mp3"), QStringLiteral("1m"));
    list.add(QStringLiteral("/m/f.mp3"), QStringLiteral("A minor"));
    list.add(QStringLiteral("/m/g.mp3"), QStringLiteral("Xm"));
    const WheelCounts counts = wheel_counts(list.files, list.source());
    EXPECT_EQ(counts.by_code.value(QStringLiteral("3B")), 2);
    // "Am", "Am ", "8A", "1m" and "A minor" are one key.
    EXPECT_EQ(counts.by_code.value(QStringLiteral("8A")), 5);
    EXPECT_EQ(counts.by_code.size(), 2);
    EXPECT_EQ(counts.with_key, 7);
    EXPECT_EQ(counts.without_key, 2);

    // Labels name the sharp spelling.
    EXPECT_EQ(MusicalKey::from_camelot(3, false).to_musical(), QStringLiteral("C#"));
    EXPECT_EQ(MusicalKey::from_camelot(1, true).to_musical(), QStringLiteral("G#m"));
    EXPECT_EQ(MusicalKey::from_camelot(12, false).to_musical(), QStringLiteral("E"));
    EXPECT_EQ(MusicalKey::from_camelot(11, true).to_musical(), QStringLiteral("F#m"));
}

TEST(Harmonic, LightenedDiscColours)
{
    const char* disc[] = {"#FF8585", "#FFB185", "#FFDD85", "#B1DD85", "#85DD85", "#85DDB1",
                          "#85DDDD", "#85B1DD", "#8585DD", "#B185DD", "#DD85DD", "#DD85B1"};
    for (size_t i = 0; i < SECTOR_COLORS.size(); ++i)
        EXPECT_EQ(_lighten(QString::fromLatin1(SECTOR_COLORS[i]), 0.35), QString::fromLatin1(disc[i])) << i;
    EXPECT_EQ(_lighten(QStringLiteral("#000000")), QStringLiteral("#7F7F7F"));
    EXPECT_EQ(_lighten(QStringLiteral("#ffffff"), 0.35), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(_lighten(QStringLiteral("red")), QStringLiteral("red"));
}

TEST(Harmonic, WheelLabelsReadOnEverySector)
{
    EXPECT_NEAR(contrast_ratio(QStringLiteral("#000000"), QStringLiteral("#FFFFFF")), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QStringLiteral("#FFFFFF"), QStringLiteral("#000000")), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QStringLiteral("#C8D0DC"), QStringLiteral("#C8D0DC")), 1.0, 1e-9);
    // The window's background on a pale disc sector hardly shows at all.
    EXPECT_LT(contrast_ratio(QStringLiteral("#C8D0DC"), _lighten(QStringLiteral("#44CCCC"), 0.35)), 1.5);

    const QString text = QStringLiteral("#101828");
    for (const char* sector : SECTOR_COLORS) {
        const QString ring = QString::fromLatin1(sector);
        const QString disc = _lighten(ring, 0.35);
        const QString on_disc = text_colour_on(disc, text);
        EXPECT_GE(contrast_ratio(on_disc, disc), 4.5) << sector;
        // Whichever reads better of the two, on the rings as well.
        const QString on_ring = text_colour_on(ring, text);
        EXPECT_GE(contrast_ratio(on_ring, ring), contrast_ratio(QStringLiteral("#FFFFFF"), ring)) << sector;
        EXPECT_GE(contrast_ratio(on_ring, ring), contrast_ratio(text, ring)) << sector;
    }
    EXPECT_EQ(text_colour_on(QStringLiteral("#4444CC"), text), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(text_colour_on(QStringLiteral("#FFDD85"), text), text);
}

TEST(Harmonic, WheelGeometryRunsClockwiseFromTwelve)
{
    // Number 1 starts at 12 o'clock and its middle lies 15 degrees clockwise.
    EXPECT_DOUBLE_EQ(wheel::sector_start(1), 90.0);
    EXPECT_DOUBLE_EQ(wheel::sector_start(4), 0.0);
    const QPointF one = wheel::point_at(wheel::RING_LABEL, wheel::middle_direction(1));
    EXPECT_NEAR(one.x(), 300 + 260 * std::sin(15 * M_PI / 180), 1e-9);
    EXPECT_NEAR(one.y(), 300 - 260 * std::cos(15 * M_PI / 180), 1e-9);
    // Number 4's middle is 15 degrees below 3 o'clock; number 10 mirrors it.
    const QPointF four = wheel::point_at(100, wheel::middle_direction(4));
    const QPointF ten = wheel::point_at(100, wheel::middle_direction(10));
    EXPECT_GT(four.x(), 300);
    EXPECT_GT(four.y(), 300);
    EXPECT_NEAR(four.x() + ten.x(), 600, 1e-9);
    EXPECT_NEAR(four.y() + ten.y(), 600, 1e-9);
    EXPECT_DOUBLE_EQ(wheel::DISC_LABEL, 149.5);
}

TEST(Harmonic, OrderByNumberThenMajorThenName)
{
    const struct {
        std::vector<std::pair<const char*, const char*>> files; // path, key
        std::vector<const char*> expected;
    } cases[] = {
        {{{"/m/w.mp3", "C#m"}, {"/m/x.mp3", "B"}, {"/m/y.mp3", "Am"}, {"/m/z.mp3", "G#m"}}, // 12A 1B 8A 1A
         {"/m/x.mp3", "/m/z.mp3", "/m/y.mp3", "/m/w.mp3"}},
        // Same code: by name in code point order, so upper case first.
        {{{"/m/b.mp3", "Am"}, {"/m/A.mp3", "Am"}, {"/m/a.mp3", "Am"}, {"/m/B.mp3", "Am"}},
         {"/m/A.mp3", "/m/B.mp3", "/m/a.mp3", "/m/b.mp3"}},
        // No code anywhere: the whole list by name; equal names keep their order.
        {{{"/z/Ünïcode 🎧.mp3", "<none>"}, {"/y/a.mp3", "o"}, {"/x/a.mp3", ""}},
         {"/y/a.mp3", "/x/a.mp3", "/z/Ünïcode 🎧.mp3"}},
        // One key in three notations sits together, by name, after its
        // major neighbour.
        {{{"/m/d.mp3", "Am"}, {"/m/c.mp3", "C"}, {"/m/b.mp3", "1m"}, {"/m/a.mp3", "8A"}, {"/m/e.mp3", "7A"}},
         {"/m/e.mp3", "/m/c.mp3", "/m/a.mp3", "/m/b.mp3", "/m/d.mp3"}},
    };
    for (const auto& c : cases) {
        KeyedList list;
        for (const auto& [path, key] : c.files)
            list.add(QString::fromUtf8(path), QString::fromUtf8(key));
        QStringList expected;
        for (const char* p : c.expected)
            expected << QString::fromUtf8(p);
        EXPECT_EQ(harmonic_order(list.files, list.source()), expected);
    }
}
