#include "gui_support.h"

#include "app/header_bar.h"
#include "app/log_grip.h"
#include "app/nav_sidebar.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(Shell, WindowStartsOnTheNormalisationPageWithThePanelHidden)
{
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Vantorel - Selvane"));
    EXPECT_EQ(a.minimumSize(), QSize(1280, 800));
    EXPECT_EQ(a.state()._current_tab, 0);
    a.show();
    EXPECT_TRUE(a.page(0)->isVisible());
    EXPECT_FALSE(a._right_panel->isVisible());
    EXPECT_EQ(a.sidebar()->count(), 5);
    EXPECT_EQ(a.output().height(), app::BOTTOM_START_HEIGHT);
    // No logo.png beside the test binary: the header has no logo label.
    EXPECT_EQ(a.header()->logo_lbl, nullptr);
    EXPECT_EQ(a.quit_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(a.state()._id3_source_var, QStringLiteral("MusicBrainz"));
    EXPECT_EQ(a.state()._id3_sort_var, _(QStringLiteral("sort_name_asc")));
}

TEST(Shell, SelectingPagesRestylesTheSidebarAndTogglesTheRightPanel)
{
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.show();
    int refreshed = 0;
    a.state()._batch_refresh = [&] { ++refreshed; };
    const bool panel_shown[] = {false, false, true, true, true};
    for (const int i : {2, 0, 3, 1, 4, 2}) {
        a._select_tab(i);
        EXPECT_EQ(a.state()._current_tab, i);
        EXPECT_EQ(a._right_panel->isVisible(), panel_shown[i]) << i;
        EXPECT_EQ(a._right_panel_line->isVisible(), panel_shown[i]) << i;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(a.page(k)->isVisible(), k == i);
            EXPECT_EQ(a.sidebar()->entry(k)->active(), k == i);
        }
    }
    // The Batch & Export page's refresh runs at the next idle moment.
    EXPECT_TRUE(test::wait_until([&] { return refreshed == 1; }, 2000));
    // A click on an entry's label selects it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(a.sidebar()->entry(1), &press);
    EXPECT_EQ(a.state()._current_tab, 1);
    EXPECT_FALSE(a._right_panel->isVisible());
}

TEST(Shell, WindowGeometryFollowsTheScreen)
{
    EXPECT_EQ(app::initial_window_geometry({2560, 1440}, 0), QRect(320, 180, 1920, 1080));
    EXPECT_EQ(app::initial_window_geometry({1440, 900}, 0), QRect(0, 0, 1440, 900));
    // Windows reserves 80 px below the window.
    EXPECT_EQ(app::initial_window_geometry({1920, 1080}, 80), QRect(0, 40, 1920, 1000));
}

TEST(Shell, LogGripDragIsClamped)
{
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.show();
    app::LogGrip* grip = a.log_grip();
    const int start = a.output().height();
    grip->begin_drag(500);
    grip->drag_to(450); // upwards: a larger log
    EXPECT_EQ(a.output().height(), start + 50);
    grip->drag_to(-5000);
    EXPECT_EQ(a.output().height(), app::LogGrip::kMaxHeight);
    grip->drag_to(5000);
    EXPECT_EQ(a.output().height(), app::LogGrip::kMinHeight);
}

TEST(Shell, LogoIsTheFirstExistingCandidateOnly)
{
    const QString exe = test::make_temp_dir(QStringLiteral("exe")) + QStringLiteral("/bin");
    QDir().mkpath(exe + QStringLiteral("/_internal"));
    const QStringList c = app::logo_candidates(exe);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(c[0].endsWith(QStringLiteral("/Frameworks/logo.png")));
    EXPECT_TRUE(app::_load_logo(exe).isNull());

    QImage img(100, 60, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(exe + QStringLiteral("/logo.png")));
    EXPECT_EQ(app::_load_logo(exe).size(), QSize(44, 44));
    // An undecodable file earlier in the order wins and means no logo.
    test::write_file(exe + QStringLiteral("/_internal/logo.png"), "not a png");
    EXPECT_TRUE(app::_load_logo(exe).isNull());
}

TEST(Shell, ButtonStylesCarryTheirHoverAndDisabledColours)
{
    struct Case {
        const char* style;
        const char* bg;
        const char* hover;
        const char* disabled_bg;
        const char* disabled_fg;
    };
    const Case cases[] = {
        {"Primary", "#1E55BB", "#163D8A", "#AAB6C8", "#485888"},
        {"Secondary", "#C2CAD6", "#AAB6C8", "#AAB6C8", "#485888"},
        {"Teal", "#BB4411", "#8A2E08", "#AAB6C8", "#485888"},
        {"Amber", "#7733BB", "#5A2298", "#AAB6C8", "#485888"},
        {"Ghost", "#BCC4D0", "#C2CAD6", "#AAB6C8", "#485888"},
        {"SmGhost", "#C2CAD6", "#AAB6C8", "#AAB6C8", "#485888"},
        {"SmGreen", "#1A8A3A", "#146630", "#1A5A28", "#7FBF7F"},
        {"MdNavy", "#1E55BB", "#163D8A", "#AAB6C8", "#485888"},
    };
    const QString sheet = app::style_sheet();
    for (const Case& c : cases) {
        const QString sel = QStringLiteral("QPushButton[btnstyle=\"%1\"]").arg(QLatin1String(c.style));
        EXPECT_TRUE(sheet.contains(sel + QStringLiteral(":hover { background: %1; }").arg(QLatin1String(c.hover))))
            << c.style;
        EXPECT_TRUE(sheet.contains(sel + QStringLiteral(":disabled { background: %1; color: %2; }")
                                             .arg(QLatin1String(c.disabled_bg), QLatin1String(c.disabled_fg))))
            << c.style;
        EXPECT_TRUE(sheet.contains(sel + QStringLiteral(" { background: %1;").arg(QLatin1String(c.bg)))) << c.style;
    }
    // A disabled button takes the disabled look from the sheet.
    test::GuiWindow w = test::make_window();
    w.app->show();
    QPushButton* norm = w.app->state()._norm_btn;
    ASSERT_NE(norm, nullptr);
    EXPECT_FALSE(norm->isEnabled());
    const QImage shot = norm->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(QStringLiteral("#AAB6C8")));
}

TEST(Shell, LanguageSwitchSavesAndAsksForARestartInTheNewLanguage)
{
    set_current_lang(QStringLiteral("de"));
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    const QString label_before = a.sidebar()->entry(0)->label()->text();
    EXPECT_EQ(label_before, QStringLiteral("Normalisierung"));
    a.header()->lang_box->setCurrentText(QStringLiteral("en"));
    Q_EMIT a.header()->lang_box->activated(a.header()->lang_box->currentIndex());
    EXPECT_EQ(current_lang(), QStringLiteral("en"));
    ASSERT_EQ(w.dialogs->shown.size(), 1);
    EXPECT_EQ(w.dialogs->shown[0].text, QStringLiteral("Please restart the app / Bitte App neu starten."));
    // Built labels keep the old language.
    EXPECT_EQ(a.sidebar()->entry(0)->label()->text(), label_before);
    // The choice is stored for the next start.
    set_current_lang(QStringLiteral("de"));
    load_lang();
    EXPECT_EQ(current_lang(), QStringLiteral("en"));
    save_lang(QStringLiteral("de"));
}

} // namespace
} // namespace selvane
