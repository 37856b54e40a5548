#pragma once
// The window's dialogs for benchmarks and screenshots: the file chooser
// answers `files`, the folder chooser the next of `folders` (the last one
// again once they run out), questions get `ok` (a choice its first button),
// and nothing opens a window.
#include "app/dialogs.h"

#include <QStringList>

namespace selvane::bench {

class QuietDialogs : public app::UserDialogs {
public:
    QStringList files;
    QStringList folders;
    bool ok = false;

    QStringList open_files(QWidget*, const QString&, const QList<app::FileFilter>&) override { return files; }
    QString pick_folder(QWidget*, const QString&) override
    {
        if (folders.isEmpty())
            return {};
        return folders.size() == 1 ? folders.constFirst() : folders.takeFirst();
    }
    QString save_file(QWidget*, const QString&, const QString&, const QList<app::FileFilter>&,
                      const QString&) override
    {
        return {};
    }
    void info(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return ok; }
    bool ask_ok_cancel(QWidget*, const QString&, const QString&) override { return ok; }
    // The first button when questions get `ok`, else Cancel.
    int ask_choice(QWidget*, const QString&, const QString&, const QStringList&) override { return ok ? 0 : -1; }
    void run_modal(QDialog&) override {}
    void open_url(const QUrl&) override {}
};

} // namespace selvane::bench
