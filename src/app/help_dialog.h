#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QList>
#include <QUrl>

namespace selvane::app {

class ClickableLabel;
class UserDialogs;

// The help dialog: links to the maker's website, its contact address and the
// user manual in the user's language. Built anew each time it opens.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    HelpDialog(UserDialogs& dialogs, QWidget* main_window);

    // The manual of the current language: German for "de", English otherwise.
    static QUrl manual_url();

    // The three links in row order, with the address each opens.
    struct Link {
        ClickableLabel* label;
        QUrl url;
    };
    const QList<Link>& links() const { return links_; }

    // Places the dialog centred on the main window at the size its content asks for.
    void center_on(const QWidget* main_window);

private:
    void _row(QGridLayout* grid, int row, const QString& label, const QString& link_text, const QUrl& url);

    UserDialogs& dialogs_;
    QList<Link> links_;
};

// Opens the help dialog, modal, centred on the main window.
void _show_help_dialog(UserDialogs& dialogs, QWidget* main_window);

} // namespace selvane::app
