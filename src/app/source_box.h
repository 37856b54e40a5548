#pragma once

#include "app/app_context.h"
#include "app/dialogs.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace selvane::app {

// The texts and rules that make one page's source box its own.
struct SourceBoxSpec {
    QString no_files_key;                                  // summary before any choice
    QString no_files_found_key;                            // summary of an empty choice
    QString summary_key;                                   // "{n} file(s)  —  {loc}"
    QString pick_files_key, pick_folder_key, pick_dst_key; // the three choosers' labels
    QString no_dst_key;
    // The choosers' titles (surrounding blanks dropped) and filters are looked
    // up each time a chooser opens, so a language switch reaches them.
    QString files_title_key, folder_title_key, dst_title_key;
    std::function<QList<FileFilter>()> filters;
    std::function<QString(int)> multi_folders;       // {loc} for k folders
    std::function<QStringList(const QString&)> scan; // the folder scan
    bool enabled = true;
};

// The framed box of a page's sources: summary, the file, folder and
// destination choosers, and the destination label. It fills the page's source
// list and destination and tells the page when they change.
class SourceBox : public QObject {
    Q_OBJECT
public:
    SourceBox(QWidget* area, QVBoxLayout* into, AppContext& ctx, SourceBoxSpec spec, QStringList& files,
              std::optional<QString>& dst, std::function<void()> changed);

    void pick_files();
    void pick_folder();
    void pick_dst();

    QLabel* summary_lbl = nullptr;
    QLabel* dst_lbl = nullptr;
    QPushButton* pick_files_btn = nullptr;
    QPushButton* pick_folder_btn = nullptr;
    QPushButton* pick_dst_btn = nullptr;

private:
    void refresh_selection();

    AppContext& ctx_;
    SourceBoxSpec spec_;
    QStringList& files_;
    std::optional<QString>& dst_;
    std::function<void()> changed_;
};

} // namespace selvane::app
