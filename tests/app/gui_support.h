#pragma once

#include "app/app.h"
#include "app/dialogs.h"
#include "app/output_panel.h"
#include "editor/id3_page.h"

#include <QByteArray>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace selvane::test {

// Dialogs that answer from a script and record what the window asked.
class ScriptedDialogs : public app::UserDialogs {
public:
    struct Shown {
        QString kind; // "info", "error", "yes_no", "ok_cancel", "choice"
        QString title;
        QString text;
    };
    struct Chooser {
        QString title;
        QList<app::FileFilter> filters;
        QString suffix;       // save chooser only
        QString initial_name; // save chooser only
    };

    QQueue<QStringList> files_answers;
    QQueue<QString> folder_answers;
    // Answers of the save chooser; an empty text cancels.
    QQueue<QString> save_answers;
    QQueue<bool> yes_no_answers;
    QQueue<bool> ok_cancel_answers;
    // Indices of the chosen buttons of ask_choice; -1 (or none left) cancels.
    QQueue<int> choice_answers;
    std::function<void(QDialog&)> on_modal;

    QList<Shown> shown;
    QList<Chooser> choosers;
    QList<QUrl> opened;

    QStringList open_files(QWidget*, const QString& title, const QList<app::FileFilter>& filters) override;
    QString pick_folder(QWidget*, const QString& title) override;
    QString save_file(QWidget*, const QString& title, const QString& suffix,
                      const QList<app::FileFilter>& filters, const QString& initial_name = {}) override;
    void info(QWidget*, const QString& title, const QString& text) override;
    void error(QWidget*, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override;
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& text) override;
    int ask_choice(QWidget*, const QString& title, const QString& text, const QStringList& buttons) override;
    void run_modal(QDialog& dialog) override;
    void open_url(const QUrl& url) override;
};

// A real window with scripted dialogs; `dialogs` stays owned by the window.
struct GuiWindow {
    std::unique_ptr<app::App> app;
    ScriptedDialogs* dialogs = nullptr;
};
GuiWindow make_window();
// The same in English, 1600 × 1000, shown on page `tab`.
GuiWindow make_window_on_page(int tab);

// Runs the event loop until `done` holds or the time is up; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 60000);

// Waits until the files the last load found new or changed are read (a
// worker reads them after the list is shown); fails the test otherwise.
void settle_load(const app::AppState& s);
// Loads files through the file panel's chooser, as the user does; fails the
// test when the list does not hold them.
void load_files(GuiWindow& w, const QStringList& files);
// Chooses a shown file's row in the file panel; fails the test when that does
// not make it current.
void choose_file(GuiWindow& w, const QString& file);
// Without the panel: the list replaced and shown as a rebuild shows it.
void show_files(app::AppState& s, const QStringList& files);

// A test over the whole window in English, its first queued work (the form's
// empty cover) done before any file is shown; German again afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    app::AppState& state() { return w.app->state(); }
    app::Id3Page& form() { return *w.app->id3_page(); }
    QString log() { return w.app->output().log_text(); }
    void load(const QStringList& files) { load_files(w, files); }
    void choose(const QString& file) { choose_file(w, file); }

    GuiWindow w;
};
// Lets every background thread of the window's jobs and checks return.
void wait_for_workers();

// A one-request-at-a-time HTTP server on 127.0.0.1 with a fixed answer.
class UpdateServer : public QObject {
public:
    UpdateServer();
    void answer(int status, const QByteArray& body, const QByteArray& content_type = "application/json");
    QString url(const QString& path = QStringLiteral("/version.json")) const;
    QList<QByteArray> requests; // the raw request heads received

private:
    QTcpServer server_;
    int status_ = 200;
    QByteArray body_;
    QByteArray type_;
};

} // namespace selvane::test
