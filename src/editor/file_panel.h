#pragma once

#include "app/app_context.h"
#include "app/main_thread.h"
#include "editor/logic/file_list.h"
#include "index/library_index.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QSet>
#include <QStringList>

#include <atomic>

namespace selvane::app {

// The tag editor's file panel in the window's right column: the two load
// buttons with the source summary, filter and sort, the file list, the
// statistics line and the colour legend. It owns the list's widgets only;
// the loaded list, the tags and the durations live in the shared state, and
// every rule about them is the widget-free file list logic.
class FilePanel : public QObject {
    Q_OBJECT
public:
    // Fills `panel` (the window's fixed-width right column) and registers the
    // list's refresh operations in the shared state.
    FilePanel(QWidget* panel, AppContext& ctx);
    ~FilePanel() override;

    // Folder loads still reading files on a worker, across all panels; the
    // program's end does not wait for them.
    static int live_reads() { return live_reads_.load(); }

    void _id3_pick_folder_action();
    void _id3_pick_files_action();
    // Replaces the loaded list with `files` as the two load buttons do.
    void _id3_load_files(QStringList files);
    void _id3_refresh_src();
    // Full rebuild after the loaded list was replaced or renamed.
    void _id3_populate_list();
    // Shown list and rows anew from the loaded list, filter and sort.
    void _id3_apply_filter_sort();
    void _id3_colorize_list();
    void _id3_update_stats();
    // Up (`up`) or Down on the list; always consumes the key.
    bool _id3_on_key_nav(bool up);

    QLabel* src_lbl = nullptr;
    QPushButton* pick_folder_btn = nullptr;
    QPushButton* pick_files_btn = nullptr;
    QLineEdit* filter_edit = nullptr;
    QComboBox* sort_combo = nullptr;
    QListWidget* _id3_listbox = nullptr;
    QLabel* stats_lbl = nullptr;
    QList<QLabel*> legend;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* panel);
    void load(QStringList files);
    // The parts of a rebuild that read tags, all from one rebuild's source.
    void colorize(const TagSource& tags);
    void update_stats(const TagSource& tags);
    // Filter box and sort choice as the loaded list holds them, for the
    // tools that set the sort without the combo box.
    void sync_controls();
    void select_current_row();
    // A row chosen by the user: it becomes current and the form loads it.
    void choose(int row);
    void selection_changed();
    void row_clicked(const QModelIndex& index);
    // A load lists what the library index holds first; the files it found
    // new or changed are read on a worker, and the list is then rebuilt with
    // them where the user left it.
    void read_unread(const QStringList& unread);
    void unread_read(quint64 load, const QHash<QString, IndexedFile>& read);

    AppContext& ctx_;
    // The tag cache's number of the load whose files are being read (0: none).
    quint64 reading_load_ = 0;
    // Files of the current load the index knew nothing of, until read: no
    // colour says "tags missing" before their tags were looked at.
    QSet<QString> unknown_;
    DoorHandle door_;
    static std::atomic<int> live_reads_;
};

} // namespace selvane::app
