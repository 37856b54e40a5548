#pragma once

#include "app/app_context.h"
#include "app/confirm_dialog.h"
#include "app/main_thread.h"
#include "editor/logic/auto_sort.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <initializer_list>
#include <vector>

namespace selvane::app {

class Id3Page;

// The question before one field is set in every loaded file; only the update
// button continues.
class BatchSetDialog : public ConfirmDialog {
    Q_OBJECT
public:
    BatchSetDialog(const QString& label, const QString& shown, int n, QWidget* main_window);
};

// The planned destinations of an auto-sort; only the execute button runs it.
class AutoSortPreview : public QDialog {
    Q_OBJECT
public:
    AutoSortPreview(const std::vector<SortStep>& plan, SortMode mode, QWidget* main_window);
    QLabel* header() const { return header_; }
    QPlainTextEdit* listing() const { return listing_; }
    QPushButton* execute_button() const { return execute_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QLabel* header_ = nullptr;
    QPlainTextEdit* listing_ = nullptr;
    QPushButton* execute_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Disables a group of buttons while an operation runs and gives each back
// the state it had.
class ButtonHold {
public:
    void hold(std::initializer_list<QPushButton*> buttons);
    void release();

private:
    QList<QPair<QPointer<QPushButton>, bool>> held_;
};

// Two collection tools of the Batch & Export page: setting one field in every
// loaded file (on a worker, with the log and the progress bar) and sorting the
// loaded files into folders built from their tags (after a preview, on the
// main thread). Both write or move the loaded files, so each is one writer of
// the window's write guard and does not start while another one runs.
// Registers `_id3_batch_set` and `_id3_auto_sort`.
class FieldTools : public QObject {
    Q_OBJECT
public:
    // `form` is the tag form whose fields are read again after setting.
    FieldTools(AppContext& ctx, Id3Page* form, QObject* parent = nullptr);
    ~FieldTools() override;

    void _id3_batch_set();
    void _id3_auto_sort();

private:
    void _id3_batch_set_done(const QString& summary, const QStringList& files);
    // The fourteen form fields from the current file; the form's cover stays.
    void reload_form_fields();
    // The two buttons that start these tools: held back while any writer runs.
    void refresh_buttons();

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    ButtonHold batch_set_hold_;
    DoorHandle door_;
};

} // namespace selvane::app
