#pragma once

#include "app/app_context.h"
#include "editor/logic/rename_plan.h"

#include <QDialog>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QPushButton>

namespace selvane::app {

class Id3Page;

// The preview of a batch rename: one line per planned rename; the rename
// button confirms, Cancel or closing does not.
class RenamePreviewDialog : public QDialog {
    Q_OBJECT
public:
    RenamePreviewDialog(const QList<RenamePair>& renames, QWidget* main_window);

    QListWidget* list() const { return list_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QListWidget* list_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Tags from the current file's name into the form, and renaming every loaded
// file after its tags, with an undo history that lasts until the next load.
// Registers its hooks in the window's state; the Batch & Export page's
// buttons and the form's from-file-name button call them.
class RenameTool : public QObject {
    Q_OBJECT
public:
    RenameTool(AppContext& ctx, Id3Page* form);

    void _id3_from_filename();
    void _id3_batch_rename();
    // Whether the user confirmed.
    bool _id3_rename_preview_dialog(const QList<RenamePair>& renames);
    void _id3_batch_rename_undo();
    void _id3_rename_undo_clear();

    const RenameHistory& history() const { return _id3_rename_undo_stack; }

private:
    // The performed renames reach the list, the cache forgets the old paths,
    // the list is rebuilt and the current file shown again at its new path.
    void apply_to_list(const QList<RenamePair>& done);
    // The rename and undo buttons while another writer runs and after.
    void update_buttons();

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    RenameHistory _id3_rename_undo_stack;
};

} // namespace selvane::app
