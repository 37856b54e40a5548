#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QWidget;

namespace selvane::app {

// One file-chooser filter: its name and its patterns ("*.mp3 *.wav").
struct FileFilter {
    QString name;
    QString patterns;
};

// Every way the window talks to the user outside its own widgets: choosers,
// message boxes, questions, modal dialogs of its own and the system's
// browser or mail program. The window uses the desktop implementation; tests
// put a scripted one in its place, so every workflow runs headless.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Several files; an empty list when the user cancels.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters) = 0;
    // One folder; an empty text when the user cancels.
    virtual QString pick_folder(QWidget* parent, const QString& title) = 0;
    // A file to write; `suffix` (".csv") is added when the user types a name
    // without one, `initial_name` is proposed. An empty text when the user
    // cancels.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suffix,
                              const QList<FileFilter>& filters, const QString& initial_name = {}) = 0;

    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // An OK/Cancel question with a warning icon; true for OK.
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with a warning icon, the given buttons (the first is the
    // default) and Cancel; the index of the chosen button, -1 for Cancel.
    virtual int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) = 0;

    // Runs one of the window's own modal dialogs to its end.
    virtual void run_modal(QDialog& dialog) = 0;
    // Opens an address (web page, mailto:) with the system's handler.
    virtual void open_url(const QUrl& url) = 0;
};

// The real thing: Qt's choosers and message boxes, QDesktopServices.
class DesktopDialogs : public UserDialogs {
public:
    QStringList open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters) override;
    QString pick_folder(QWidget* parent, const QString& title) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suffix,
                      const QList<FileFilter>& filters, const QString& initial_name = {}) override;
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) override;
    int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override;
    void run_modal(QDialog& dialog) override;
    void open_url(const QUrl& url) override;
};

} // namespace selvane::app
