#include "gui_support.h"

#include "app/header_bar.h"
#include "app/log_grip.h"
#include "app/nav_sidebar.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "app/toolkit_translation.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include <utility>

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
    // Down to the smallest window the sidebar and the page give way: the
    // window keeps its height and the whole bottom area stays inside it.
    for (const int height : {1000, 800}) {
        test::GuiWindow w = test::make_window();
        app::App& a = *w.app;
        a.resize(1600, height);
        a.show();
        app::LogGrip* grip = a.log_grip();
        const int start = a.output().height();
        grip->begin_drag(500);
        grip->drag_to(450); // upwards: a larger log
        EXPECT_EQ(a.output().height(), start + 50);
        for (const auto& [to, expected] :
             {std::pair{-5000, app::LogGrip::kMaxHeight}, {5000, app::LogGrip::kMinHeight}}) {
            grip->drag_to(to);
            QCoreApplication::processEvents();
            EXPECT_EQ(a.output().height(), expected) << height;
            EXPECT_EQ(a.height(), height);
            EXPECT_EQ(a.output().geometry().bottom(), a.centralWidget()->height() - 1) << height << " " << to;
        }
    }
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

TEST(Shell, TheSelectorShowsTheStoredCodeEvenOutsideTheSix)
{
    const struct {
        const char* stored;
        int index;
        const char* shown_alone; // the placeholder, for a code outside the list
    } cases[] = {{"fr", -1, "fr"}, {"ru", 5, ""}};
    for (const auto& c : cases) {
        save_lang(QString::fromLatin1(c.stored));
        set_current_lang(QStringLiteral("de"));
        load_lang();
        test::GuiWindow w = test::make_window();
        QComboBox* box = w.app->header()->lang_box;
        EXPECT_EQ(box->count(), 6) << c.stored;
        EXPECT_EQ(box->currentIndex(), c.index) << c.stored;
        if (c.index < 0)
            EXPECT_EQ(box->placeholderText(), QString::fromLatin1(c.shown_alone));
        else
            EXPECT_EQ(box->currentText(), QString::fromLatin1(c.stored));
    }
    // "fr" has no table: the texts are German until "en" is picked.
    save_lang(QStringLiteral("fr"));
    test::GuiWindow w = test::make_window();
    EXPECT_EQ(w.app->sidebar()->entry(0)->label()->text(), QStringLiteral("Normalisierung"));
    QComboBox* box = w.app->header()->lang_box;
    box->setCurrentIndex(1);
    Q_EMIT box->activated(1);
    EXPECT_EQ(current_lang(), QStringLiteral("en"));
    EXPECT_EQ(box->currentText(), QStringLiteral("en"));
    save_lang(QStringLiteral("de"));
}

TEST(Shell, TheSubtitleGivesWayWhereTheHeaderIsNarrow)
{
    set_current_lang(QStringLiteral("ru"));
    const QString full = _(QStringLiteral("header_subtitle"));
    const struct {
        int width;
        bool elided;
    } cases[] = {{1280, true}, {2600, false}};
    for (const auto& c : cases) {
        app::HeaderBar bar;
        bar.resize(c.width, bar.height());
        bar.show();
        bar.layout()->activate();
        const app::ElidingLabel* subtitle = bar.subtitle_lbl;
        if (c.elided) {
            EXPECT_TRUE(subtitle->shown_text().endsWith(QStringLiteral("…"))) << subtitle->shown_text().toStdString();
            EXPECT_EQ(subtitle->toolTip(), full);
        } else {
            EXPECT_EQ(subtitle->shown_text(), full);
            EXPECT_EQ(subtitle->toolTip(), QString());
        }
        // Everything to its right keeps its room inside the bar.
        EXPECT_LE(bar.lang_box->geometry().right(), c.width) << c.width;
        EXPECT_LE(subtitle->geometry().right(), bar.help_lbl->geometry().left()) << c.width;
    }
    set_current_lang(QStringLiteral("de"));
}

TEST(Shell, QtsOwnTextsFollowTheLanguage)
{
    const QString qm = app::toolkit_translation_file(QStringLiteral("ru"));
    if (!QFileInfo::exists(qm))
        GTEST_SKIP() << "Qt's Russian translation is missing: " << qm.toStdString()
                     << " (Debian: qt6-translations-l10n)";
    const auto buttons = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Selvane"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList texts;
        for (const auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            texts << box.button(b)->text();
        return texts;
    };
    save_lang(QStringLiteral("ru"));
    set_current_lang(QStringLiteral("de"));
    load_lang();
    test::GuiWindow w = test::make_window();
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет"), QStringLiteral("Отмена")}));
    // After a switch, boxes opened from then on ask in the new language.
    QComboBox* box = w.app->header()->lang_box;
    box->setCurrentIndex(1);
    Q_EMIT box->activated(1);
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")}));
    save_lang(QStringLiteral("de"));
    app::install_toolkit_translation(QStringLiteral("de"));
}

TEST(Shell, RadioIndicatorsUseTheAccentAndMutedColoursWhenDisabled)
{
    test::GuiWindow w = test::make_window(); // applies the theme
    const QColor text(QString::fromLatin1(app::TEXT));
    const QColor muted(QString::fromLatin1(app::MUTED));
    for (const bool enabled : {true, false}) {
        QRadioButton r(QStringLiteral("MP3 320 kbps"));
        r.setChecked(true);
        r.setEnabled(enabled);
        r.resize(r.sizeHint());
        const QImage img = r.grab().toImage();
        QStyleOptionButton opt;
        opt.initFrom(&r);
        const QRect ind = r.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, &r);
        EXPECT_EQ(img.pixelColor(ind.center() + QPoint(1, 1)), QColor(enabled ? app::ACCENT : app::MUTED)) << enabled;
        // The label: text colour when enabled, MUTED when disabled.
        int text_px = 0, muted_px = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = ind.right() + 2; x < img.width(); ++x) {
                text_px += img.pixelColor(x, y) == text;
                muted_px += img.pixelColor(x, y) == muted;
            }
        EXPECT_EQ(text_px > 0, enabled);
        EXPECT_EQ(muted_px > 0, !enabled);
    }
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
