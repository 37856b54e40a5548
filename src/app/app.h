#pragma once

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/dialogs.h"

#include <QList>
#include <QMainWindow>
#include <QRect>

#include <memory>

class QAction;

namespace selvane::app {

class BatchPage;
class ConvPage;
class FilePanel;
class HeaderBar;
class Id3Page;
class InfoPage;
class JobRunner;
class LogGrip;
class NavSidebar;
class NormPage;
class OutputPanel;
class UpdateCheck;
class UserDialogs;

// Where the window goes on a screen of the given size: at most 1920 × 1080,
// minus the height the platform reserves below, centred on the full screen.
QRect initial_window_geometry(const QSize& screen, int reserved_below);

// The main window. It owns the shared state and hosts the pages; the pages,
// the job runner with the log, the dialogs and the update check live in
// classes of their own.
class App : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` defaults to the desktop's own choosers and message boxes.
    explicit App(std::unique_ptr<UserDialogs> dialogs = nullptr);
    ~App() override;

    void _select_tab(int index);
    // Another program may have changed loaded files while they were out of
    // sight: the shown page takes them as they are now (the list's colours,
    // File Info's rows, an unedited form).
    void pick_up_disk_changes();
    void _center(int width, int height);
    void _check_for_updates();
    void _show_help_dialog();
    // The start with paths (`selvane FILE... | FOLDER...`): the ID3 Tags page
    // with the files they stand for loaded.
    void _open_paths(const QStringList& paths);

    AppState& state() { return state_; }
    AppContext& context() { return *ctx_; }
    UserDialogs& dialogs() { return *dialogs_; }
    OutputPanel& output() { return *output_; }
    JobRunner& jobs() { return *jobs_; }
    UpdateCheck& update_check() { return *update_check_; }
    HeaderBar* header() const { return header_; }
    NavSidebar* sidebar() const { return sidebar_; }
    LogGrip* log_grip() const { return grip_; }
    QWidget* page(int index) const { return pages_.value(index); }
    NormPage* norm_page() const { return norm_page_; }
    ConvPage* conv_page() const { return conv_page_; }
    Id3Page* id3_page() const { return id3_page_; }
    BatchPage* batch_page() const { return batch_page_; }
    InfoPage* info_page() const { return info_page_; }
    FilePanel* file_panel() const { return file_panel_; }
    QAction* quit_action() const { return quit_action_; }
    QAction* check_updates_action() const { return check_updates_action_; }

    // The 340-px slot on the right that the file panel fills; shown for the
    // ID3 Tags, Batch & Export and File Info pages.
    QWidget* _right_panel = nullptr;
    QWidget* _right_panel_line = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void _build_menu();
    void _build_ui();
    void _build_tabs_content(QWidget* area);
    void changeEvent(QEvent* event) override;
    void language_chosen(const QString& code);

    AppState state_;
    std::unique_ptr<UserDialogs> dialogs_;
    OutputPanel* output_ = nullptr;
    JobRunner* jobs_ = nullptr;
    std::unique_ptr<AppContext> ctx_;
    UpdateCheck* update_check_ = nullptr;
    HeaderBar* header_ = nullptr;
    NavSidebar* sidebar_ = nullptr;
    LogGrip* grip_ = nullptr;
    QList<QWidget*> pages_;
    NormPage* norm_page_ = nullptr;
    ConvPage* conv_page_ = nullptr;
    Id3Page* id3_page_ = nullptr;
    BatchPage* batch_page_ = nullptr;
    InfoPage* info_page_ = nullptr;
    FilePanel* file_panel_ = nullptr;
    QAction* quit_action_ = nullptr;
    QAction* check_updates_action_ = nullptr;
    bool destroying_ = false;
};

} // namespace selvane::app
