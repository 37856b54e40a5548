// The Camelot wheel and the harmonic order through the window: what the wheel
// draws for the loaded files, and the list, the sort choice and the log after
// sorting.
#include "gui_support.h"

#include "app/output_panel.h"
#include "app/theme.h"
#include "editor/file_panel.h"
#include "editor/harmonic_tools.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace selvane {
namespace {

class HarmonicToolsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, because findChild() searches the window it provides. If
        // the assertion below fails, googletest skips the test body, so no test runs with a null
        // `tools`.
        WindowTest::SetUp();
        dir = test::make_temp_dir(QStringLiteral("Harmonic Ö"));
        tools = w.app->findChild<app::HarmonicTools*>();
        ASSERT_NE(tools, nullptr);
    }

    // Loads tagged files named `name` with key `key` ("" for none).
    QStringList load(const QList<std::pair<QString, QString>>& named_keys)
    {
        // The paths keep the given order, so a test can refer to a file by its index.
        QStringList files;
        for (const auto& [name, key] : named_keys) {
            TagRecord r{{"title", QFileInfo(name).baseName()}};
            if (!key.isEmpty())
                r.insert(QStringLiteral("key"), key);
            files << test::tagged_mp3(dir, name, r);
        }
        w.dialogs->files_answers << files;
        w.app->file_panel()->_id3_pick_files_action();
        test::settle_load(w.app->state());
        return files;
    }

    app::HarmonicTools* tools = nullptr;
    QString dir;
};

QColor pixel_at(const QImage& image, const QPointF& p)
{
    // Rounds to the nearest pixel. The point must lie inside the image, as pixelColor() gives an
    // invalid colour outside it.
    return image.pixelColor(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

TEST_F(HarmonicToolsTest, WheelCountsLabelsAndBadgesOfTheLoadedFiles)
{
    // Db and C# are two spellings of one key and both count under 3B. Together with the three
    // files under 8A that makes 2 + 3 = 5 tracks with a key and 1 without.
    load({{QString::fromUtf8("Café del Mar.mp3"), QStringLiteral("Db")},
          {QString::fromUtf8("Дискотека 🎧.mp3"), QStringLiteral("C#")},
          {QStringLiteral("Am.mp3"), QStringLiteral("Am ")},
          {QStringLiteral("Camelot as key.mp3"), QStringLiteral("8A")},
          {QStringLiteral("Open Key 1m.mp3"), QStringLiteral("1m")},
          {QStringLiteral("No key.mp3"), QString()}});
    state()._id3_camelot_wheel();
    ASSERT_EQ(tools->wheels().size(), 1);
    app::CamelotWheelWindow* wheel = tools->wheels().constFirst();
    EXPECT_EQ(wheel->windowTitle(), QStringLiteral("Camelot Wheel"));
    EXPECT_TRUE(wheel->isVisible());
    EXPECT_FALSE(wheel->isModal());
    EXPECT_EQ(wheel->size(), QSize(640, 700));
    EXPECT_EQ(wheel->legend->text(), QString::fromUtf8("5 track(s) with key tag  ·  1 without key tag"));
    EXPECT_EQ(wheel->canvas->counts().by_code.value(QStringLiteral("3B")), 2);
    // "Am ", "8A" and "1m" are one key.
    EXPECT_EQ(wheel->canvas->counts().by_code.value(QStringLiteral("8A")), 3);

    // What is drawn: ring and disc colours, and badges only where tracks sit.
    const QImage image = wheel->canvas->grab().toImage();
    // The sample points below are meant for a canvas of 600 by 600 pixels. On a scaled display the
    // grabbed image would be larger and they would hit the wrong places.
    ASSERT_EQ(image.size(), QSize(600, 600));
    const auto at = [](double r, int n, double offset = 0) {
        return wheel::point_at(r, wheel::middle_direction(n) + offset);
    };
    EXPECT_EQ(pixel_at(image, at(280, 1)), QColor(QStringLiteral("#FF4444")));
    EXPECT_EQ(pixel_at(image, at(200, 1)), QColor(QStringLiteral("#FF8585")));
    EXPECT_EQ(pixel_at(image, at(280, 8, -10)), QColor(QStringLiteral("#4488CC")));
    const QColor accent = QColor(QLatin1String(app::ACCENT));
    // Badge centres hold the count's white digits, so look beside them.
    const auto badge_edge = [&](double r, int n) {
        // Image y grows downwards, so the sample lies 7 pixels below the centre of the badge.
        const QPointF c = at(r, n, wheel::BADGE_OFFSET);
        return pixel_at(image, c + QPointF(0, 7));
    };
    EXPECT_EQ(badge_edge(wheel::RING_LABEL, 3), accent);  // 3B: Db and C#
    EXPECT_EQ(badge_edge(wheel::DISC_LABEL, 8), accent);  // 8A: "Am ", "8A", "1m"
    EXPECT_NE(badge_edge(wheel::RING_LABEL, 8), accent);  // 8B: nothing
    EXPECT_NE(badge_edge(wheel::DISC_LABEL, 3), accent);  // 3A: nothing
    EXPECT_EQ(pixel_at(image, {300, 300 + 25}), QColor(QLatin1String(app::CARD)));

    // Each press opens one more snapshot; closing one leaves the other.
    state()._id3_camelot_wheel();
    ASSERT_EQ(tools->wheels().size(), 2);
    tools->wheels().constFirst()->close_btn->click();
    // The closed window is deleted through a posted event, and no event loop runs here to deliver
    // it. Sending these events by hand lets the number of wheels drop to one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tools->wheels().size(), 1);
}

TEST_F(HarmonicToolsTest, HarmonicSortReordersTheListAndChoosesTheCamelotView)
{
    const QStringList files = load({{QStringLiteral("w 12A.mp3"), QStringLiteral("C#m")},
                                    {QStringLiteral("x 1B.mp3"), QStringLiteral("B")},
                                    {QStringLiteral("no key.mp3"), QString()},
                                    {QStringLiteral("y 8A.mp3"), QStringLiteral("Am")},
                                    {QStringLiteral("z 1A.mp3"), QStringLiteral("G#m")}});
    // The order is 1B, 1A, 8A, 12A and then the file without a key. The codes go by their number:
    // compared as text, 12A would come before 8A.
    const QStringList expected{files[1], files[4], files[3], files[0], files[2]};
    app::FilePanel* panel = w.app->file_panel();
    for (int round = 0; round < 2; ++round) { // the second with Camelot already chosen
        SCOPED_TRACE(round);
        // Both rounds start from the same mixed order; otherwise the second would sort a list that
        // is already in place.
        state()._id3_list.replace({files[2], files[0], files[3], files[1], files[4]});
        // With Camelot already chosen, a QComboBox set to the same entry signals no change, so the
        // sort has to refresh the rows itself. This call first puts the mixed order into the rows,
        // so that rows left as they were would be noticed.
        if (round == 1)
            state()._id3_apply_filter_sort();
        state()._id3_harmonic_sort();
        EXPECT_EQ(state()._id3_list.files(), expected);
        // The Camelot view keeps the order of files(), so with no filter set both lists are equal.
        EXPECT_EQ(state()._id3_list.shown(), expected);
        EXPECT_EQ(panel->sort_combo->currentText(), QStringLiteral("Camelot"));
        ASSERT_EQ(panel->_id3_listbox->count(), 5);
        EXPECT_TRUE(panel->_id3_listbox->item(0)->text().contains(QStringLiteral("x 1B")));
        EXPECT_TRUE(panel->_id3_listbox->item(4)->text().contains(QStringLiteral("no key")));
    }
    EXPECT_EQ(w.app->output().log_text().count(QStringLiteral("File list sorted harmonically by Camelot code.\n")), 2);
}

TEST_F(HarmonicToolsTest, EmptyListOpensNothing)
{
    // Nothing was loaded, so both actions have to return without opening a window and without
    // writing the log line that a sort leaves.
    state()._id3_camelot_wheel();
    state()._id3_harmonic_sort();
    EXPECT_TRUE(tools->wheels().isEmpty());
    EXPECT_TRUE(w.app->output().log_text().isEmpty());
}

} // namespace
} // namespace selvane
