/*
 * Builds the main window and joins its parts. The constructor sets up the shared state, the log,
 * the job runner and the context in that order, then the menu and the widgets, since the pages and
 * tools are handed the context. All pages exist from the start, and _select_tab shows one of them
 * by its index in kNavRows. Changes made on disk by other programs are looked for on a switch to
 * the tag or info page and when the window becomes active again.
 */
#include "app/app.h"

#include "app/conv_page.h"
#include "app/dialogs.h"
#include "app/header_bar.h"
#include "app/help_dialog.h"
#include "app/job_runner.h"
#include "app/log_grip.h"
#include "app/nav_sidebar.h"
#include "app/norm_page.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/toolkit_translation.h"
#include "app/update_check.h"
#include "editor/analysis_tools.h"
#include "editor/cleanup_tools.h"
#include "editor/exchange_tools.h"
#include "editor/bulk_tools.h"
#include "editor/id3_page.h"
#include "app/widgets.h"
#include "core/region_journal.h"
#include "editor/field_tools.h"
#include "editor/file_panel.h"
#include "editor/harmonic_tools.h"
#include "editor/logic/file_list.h"
#include "editor/rename_tool.h"
#include "editor/online_lookup.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "tabs/batch_page.h"
#include "tabs/info_page.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace selvane::app {

namespace {

struct NavRow {
    const char* label_key;
    const char* icon;
};

// The position of a row is its page index. The constants below, the chain in _build_tabs_content
// and the panel test in _select_tab rely on this order, so a row put in between means changing
// them all.
const NavRow kNavRows[] = {
    {"tab_norm", "≈"}, {"tab_conv", "⇄"}, {"tab_id3", "✎"}, {"tab_batch", "≡"}, {"tab_info", "ℹ"},
};

constexpr int kId3Page = 2;
constexpr int kBatchPage = 3;
constexpr int kInfoPage = 4;

} // namespace

// Caps the window at 1920 x 1080 and centres it in the space above the reserved strip. With 80
// reserved, a 1366 x 768 screen gives 1366 x 688 at (0, 40).
QRect initial_window_geometry(const QSize& screen, int reserved_below)
{
    const int w = std::min(1920, screen.width());
    const int h = std::min(1080, screen.height() - reserved_below);
    return {(screen.width() - w) / 2, (screen.height() - h) / 2, w, h};
}

// A null argument selects the desktop dialogs, so dialogs_ can be dereferenced from here on.
App::App(std::unique_ptr<UserDialogs> dialogs)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>())
{
    // Qt's own texts in the stored language, before anything shows them.
    install_toolkit_translation(current_lang());
    _setup_style();
    setWindowTitle(QStringLiteral("Vantorel - Selvane"));
    setMinimumSize(1280, 800);

    // Both hold translated text, not catalogue keys, and are set before _build_ui, whose pages get
    // the state through ctx_.
    state_._id3_sort_var = _(QStringLiteral("sort_name_asc"));
    state_._batch_status_var = _(QStringLiteral("batch_status_no_files"));

    // Made without a parent because the job runner and the context need it before there is a
    // layout; _build_ui gives it its parent.
    output_ = new OutputPanel;
    jobs_ = new JobRunner(state_, *output_, this);
    ctx_ = std::make_unique<AppContext>(AppContext{state_, *dialogs_, *jobs_, *output_, this});
    update_check_ = new UpdateCheck(*dialogs_, this);

    _build_menu();
    _build_ui();
    // A save of an earlier run cut short is settled when a file is next
    // opened, on whichever thread opens it: what was done goes to the log.
    set_recovery_report([sink = output_->log_sink()](const QString& path, Recovery recovery) {
        // Only the sink is captured, not the window, so a report from another thread touches no
        // member of this class.
        sink(recovery_text(path, recovery) + QLatin1Char('\n'));
    });

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a size of 1920 x 1080 is assumed.
    const QSize size = screen ? screen->geometry().size() : QSize(1920, 1080);
    // Only width and height are used from this; _center works out the position again from the full
    // screen height.
    const QRect g = initial_window_geometry(size, RESERVED_BELOW);
    _center(g.width(), g.height());
}

App::~App() = default; // UserDialogs is complete here

void App::_build_menu()
{
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(true);
    QMenu* file = bar->addMenu(_(QStringLiteral("menu_file")));
    quit_action_ = file->addAction(_(QStringLiteral("menu_quit")));
    // Ctrl is the Command key on macOS: the menu shows Cmd+Q there.
    quit_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The shortcut then also works while another window of the program has the focus.
    quit_action_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit_action_, &QAction::triggered, this, [this] {
        // Has to come before close(), which runs closeEvent at once, and that reads the flag.
        destroying_ = true;
        close();
    });
    QMenu* help = bar->addMenu(_(QStringLiteral("menu_help")));
    check_updates_action_ = help->addAction(_(QStringLiteral("menu_check_updates")));
    connect(check_updates_action_, &QAction::triggered, this, &App::_check_for_updates);
}

// Stacks the header, the main row, the log grip and the output panel in one column. The row holds
// the sidebar, the page area and the right panel, with a line one pixel wide between them.
void App::_build_ui()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    // The selector by object name keeps the background from passing on to the child widgets.
    central->setStyleSheet(QStringLiteral("#central { background: %1; }").arg(BG));
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    header_ = new HeaderBar(central);
    connect(header_, &HeaderBar::help_clicked, this, &App::_show_help_dialog);
    connect(header_, &HeaderBar::update_clicked, this, &App::_check_for_updates);
    connect(header_, &HeaderBar::language_chosen, this, &App::language_chosen);
    col->addWidget(header_);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    sidebar_ = new NavSidebar(central);
    for (const NavRow& r : kNavRows)
        sidebar_->add_entry(QString::fromUtf8(r.icon), _(QString::fromLatin1(r.label_key)));
    connect(sidebar_, &NavSidebar::entry_clicked, this, &App::_select_tab);
    row->addWidget(sidebar_);
    row->addWidget(colour_block(central, BORDER, 1));

    auto* area = new QWidget(central);
    row->addWidget(area, 1);
    _right_panel_line = colour_block(central, BORDER, 1);
    row->addWidget(_right_panel_line);
    _right_panel = new QWidget(central);
    _right_panel->setObjectName(QStringLiteral("rightPanel"));
    _right_panel->setFixedWidth(340);
    row->addWidget(_right_panel);
    // Must exist before _build_tabs_content runs, which passes it to HarmonicTools.
    file_panel_ = new FilePanel(_right_panel, *ctx_);
    // The main row gives way to the bottom area: none of its parts holds it
    // at a height (the sidebar's entries and the pages scroll), so the log
    // grip's whole range fits in any window with room for the bottom area.
    for (int i = 0; i < row->count(); ++i) {
        // Runs once the row is complete, as a part added later would keep its own vertical policy
        // and could hold the row at a height.
        if (QWidget* part = row->itemAt(i)->widget()) {
            QSizePolicy policy = part->sizePolicy();
            policy.setVerticalPolicy(QSizePolicy::Ignored);
            part->setSizePolicy(policy);
        }
    }
    // Only the row has a stretch factor, so it takes the height that the header, the grip and the
    // output panel leave.
    col->addLayout(row, 1);

    _build_tabs_content(area);

    grip_ = new LogGrip(output_, central);
    col->addWidget(grip_);
    output_->setParent(central);
    output_->setFixedHeight(BOTTOM_START_HEIGHT);
    col->addWidget(output_);

    setCentralWidget(central);
    // Comes last because it uses the sidebar, the pages, the right panel and the central widget
    // set just above.
    _select_tab(0);
}

void App::_build_tabs_content(QWidget* area)
{
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    // Every page is built now, in sidebar order, into the same cell.
    for (int i = 0; i < static_cast<int>(std::size(kNavRows)); ++i) {
        auto* page = new QWidget(area);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setAttribute(Qt::WA_StyledBackground, true);
        page->setStyleSheet(QStringLiteral("#page%1 { background: %2; }").arg(i).arg(BG));
        page->hide();
        // The pages share one cell, so they lie on top of each other and at most one may be
        // visible; each starts hidden until _select_tab shows it.
        grid->addWidget(page, 0, 0);
        pages_.append(page);
        if (i == 0)
            norm_page_ = new NormPage(page, *ctx_);
        else if (i == 1)
            conv_page_ = new ConvPage(page, *ctx_);
        else if (i == 2)
            id3_page_ = new Id3Page(page, *ctx_);
        else if (i == 3)
            batch_page_ = new BatchPage(page, *ctx_);
        else if (i == 4)
            info_page_ = new InfoPage(page, *ctx_);
    }
    // The tools come after the loop because they take id3_page_, which is set there.
    new RenameTool(*ctx_, id3_page_);
    new FieldTools(*ctx_, id3_page_, this);
    new AnalysisTools(*ctx_, id3_page_);
    new HarmonicTools(*ctx_, file_panel_);
    new CleanupTools(*ctx_, id3_page_);
    new ExchangeTools(*ctx_, id3_page_, this);
    new OnlineLookup(*ctx_, id3_page_);
    new BulkTools(*ctx_, id3_page_);
    // Called after the tools have been built; any earlier, it would run before some of them exist.
    batch_page_->leave_out_missing_tools();
}

void App::_select_tab(int index)
{
    // Stored first, because the delayed calls below read the current tab from the state when they
    // run, not the index passed here.
    state_._current_tab = index;
    sidebar_->set_current(index);
    for (int i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(i == index);
    // The zero timer puts the refresh off until control is back in the event loop, so the switch
    // itself does not wait for it. With this as context, the call is dropped if the window is gone
    // by then.
    if (index == kBatchPage && state_._batch_refresh)
        QTimer::singleShot(0, this, [this] {
            // Tested again because the callback may have been cleared between the switch and the
            // timer.
            if (state_._batch_refresh)
                state_._batch_refresh();
        });
    if (index == kId3Page || index == kInfoPage)
        QTimer::singleShot(0, this, [this] { pick_up_disk_changes(); });
    // Pages 2 to 4 show the right panel and its line; the first two pages get the full width.
    const bool panel = index >= 2;
    _right_panel->setVisible(panel);
    _right_panel_line->setVisible(panel);
    if (centralWidget())
        centralWidget()->update();
}

// Brings the visible page up to date with the files on disk. It may be called at any time and does
// nothing while a load or a write is going on.
void App::pick_up_disk_changes()
{
    // A load still reading its files, or a writer at work, refreshes all of
    // it when it ends.
    if (state_._id3_unread != 0 || state_._write_guard.busy())
        return;
    const int tab = state_._current_tab;
    if (tab == kId3Page)
        id3_page_->pick_up_disk_changes();
    // Covers each page that shows the right panel, and runs after the tag page has picked up its
    // changes.
    if (tab >= kId3Page && state_._id3_colorize_list)
        state_._id3_colorize_list();
    if (tab == kInfoPage && state_._info_refresh)
        state_._info_refresh();
}

void App::changeEvent(QEvent* event)
{
    // The event comes both on gaining and on losing activation; the isActiveWindow test below
    // keeps only the gain.
    QMainWindow::changeEvent(event);
    // Back from another program, which may have been a tagger.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        pick_up_disk_changes();
}

// A 1920 x 1080 window on a 2560 x 1440 screen lands at (320, 180). Without a screen the window's
// own size stands in, which gives (0, 0).
void App::_center(int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->geometry().size() : QSize(width, height);
    resize(width, height);
    move((s.width() - width) / 2, (s.height() - height) / 2);
}

void App::_check_for_updates()
{
    update_check_->_check_for_updates();
}

void App::_show_help_dialog()
{
    // The namespace is needed: the bare name would find this method, which takes no arguments, and
    // not the free function.
    app::_show_help_dialog(*dialogs_, this);
}

void App::_open_paths(const QStringList& paths)
{
    // The tab changes even if id3_start_files leaves nothing to load.
    _select_tab(kId3Page);
    const QStringList files = id3_start_files(paths);
    if (!files.isEmpty())
        file_panel_->_id3_load_files(files);
}

// Stores the choice and asks for a restart, since the widgets already built keep their old texts.
void App::language_chosen(const QString& code)
{
    save_lang(code);
    // Like every text looked up from now on, Qt's own come in the new language.
    install_toolkit_translation(code);
    dialogs_->info(this, _(QStringLiteral("lang_restart_title")), _(QStringLiteral("lang_restart_msg")));
}

void App::closeEvent(QCloseEvent* e)
{
    // Through the window manager the preview player stops first; the menu's
    // Quit and the shortcut close the window as they are.
    if (!destroying_ && state_._player_stop)
        state_._player_stop();
    // Accepted in each case, so nothing here can keep the window open.
    e->accept();
}

} // namespace selvane::app
