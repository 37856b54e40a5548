// Setting one field in many files without widgets: the value as written and
// shown, the step for one file, the log texts.
#include "editor/logic/batch_set.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

class BatchSet : public ::testing::Test {
protected:
    void SetUp() override { set_current_lang(QStringLiteral("en")); }
    void TearDown() override { set_current_lang(QStringLiteral("de")); }
};

const TagRecord FULL{{"title", "Night Drive"}, {"artist", "Kölsch"},    {"genre", "Techno"},
                     {"date", "2019"},         {"rg_gain", "-6.20 dB"}, {"rg_peak", "0.981"}};

} // namespace

TEST_F(BatchSet, ValueAndHowItIsShown)
{
    struct Case {
        const char* entered;
        const char* value;
        const char* shown;
    };
    for (const Case& c :
         {Case{"", "", "(empty)"}, Case{" \t \n", "", "(empty)"}, Case{"  Deep House ", "Deep House", "„Deep House\""},
          Case{"Ночной \"Mix\"", "Ночной \"Mix\"", "„Ночной \"Mix\"\""}}) {
        SCOPED_TRACE(c.entered);
        const QString value = batch_set_value(QString::fromUtf8(c.entered));
        EXPECT_EQ(value, QString::fromUtf8(c.value));
        EXPECT_EQ(batch_set_shown(value), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(batch_set_header(QStringLiteral("Genre"), QStringLiteral("(empty)"), 3),
              QString::fromUtf8("Batch Set Field — „Genre“ = (empty)  (3 file(s))\n\n"));
    // The labels stay the German values the choice stores, shown in the
    // interface language; German shows them as they always were.
    EXPECT_EQ(batch_field_shown(QString::fromUtf8("Album-Künstler")), QStringLiteral("Album Artist"));
    EXPECT_EQ(batch_field_shown(QStringLiteral("Jahr")), QStringLiteral("Year"));
    EXPECT_EQ(batch_field_shown(QStringLiteral("not a label")), QStringLiteral("not a label"));
    EXPECT_EQ(batch_set_summary(3, 0), QString::fromUtf8("\nDone — 3 updated"));
    EXPECT_EQ(batch_set_summary(1, 2), QString::fromUtf8("\nDone — 1 updated, 2 error(s)"));
    set_current_lang(QStringLiteral("de"));
    EXPECT_EQ(batch_set_shown(QString()), QStringLiteral("(leer)"));
    for (const QString& label : _BATCH_FIELDS())
        EXPECT_EQ(batch_field_shown(label), label);
}

TEST_F(BatchSet, EveryFieldIsWrittenAndEverythingElseStays)
{
    const QString dir = test::make_temp_dir();
    const QString file =
        test::tagged_mp3(dir, QString::fromUtf8("Café del Mar – Niño’s \"Edit\": 01.mp3"), FULL, test::png_image());
    ASSERT_EQ(_BATCH_FIELDS().size(), 10);
    TagRecord expected = read_tags(file);
    for (const QString& label : _BATCH_FIELDS()) {
        SCOPED_TRACE(label.toStdString());
        const QString key = _BATCH_FIELD_KEY().value(label);
        // A date is what ID3v2.3's year, day and month frames hold.
        const QString value = key == QLatin1String("energy") ? QStringLiteral("7")
                              : key == QLatin1String("date") ? QStringLiteral("2024-03-09")
                                                              : QString::fromUtf8("Wert ü ") + key;
        const BatchSetStep step = batch_set_file(file, key, value);
        EXPECT_TRUE(step.ok);
        EXPECT_EQ(step.line, QString::fromUtf8("  ✓ Café del Mar – Niño’s \"Edit\": 01.mp3\n"));
        expected.insert(key, value);
        EXPECT_EQ(read_tags(file), expected);
        EXPECT_EQ(read_cover(file), test::png_image());
    }
    // An empty value removes the field; the rest stays.
    EXPECT_TRUE(batch_set_file(file, QStringLiteral("genre"), QString()).ok);
    expected.remove(QStringLiteral("genre"));
    EXPECT_EQ(read_tags(file), expected);
    EXPECT_EQ(read_tags(file).value(QStringLiteral("rg_gain")), QStringLiteral("-6.20 dB"));
    EXPECT_EQ(read_cover(file), test::png_image());
}

TEST_F(BatchSet, FilesThatCannotBeWrittenGiveTheWritersText)
{
    const QString dir = test::make_temp_dir();
    const QString flac = QDir(dir).filePath(QString::fromUtf8("Земфира — Хочешь.flac"));
    test::write_file(flac, "fLaC");
    const BatchSetStep refused = batch_set_file(flac, QStringLiteral("genre"), QStringLiteral("Rock"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.line, QString::fromUtf8("  ✗ Земфира — Хочешь.flac: format not supported\n"));

    const BatchSetStep missing =
        batch_set_file(QDir(dir).filePath(QStringLiteral("weg.mp3")), QStringLiteral("genre"), QStringLiteral("Rock"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.line.startsWith(QString::fromUtf8("  ✗ weg.mp3: Error: ")))
        << missing.line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("weg.mp3"))));
}
