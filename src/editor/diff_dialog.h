#pragma once

#include "editor/logic/tag_form.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>

#include <vector>

namespace selvane::app {

class UserDialogs;

// The difference dialog of a save: one row per changed field (and the cover)
// with its value before and after; Save confirms, Cancel or closing does not.
class DiffDialog : public QDialog {
    Q_OBJECT
public:
    DiffDialog(const std::vector<DiffRow>& rows, QWidget* main_window);

    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The table's cells row by row (field, before, after), header first.
    const QList<QList<QLabel*>>& cells() const { return cells_; }

private:
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QList<QList<QLabel*>> cells_;
};

// `_id3_diff_dialog`: whether the user confirmed.
bool _id3_diff_dialog(UserDialogs& dialogs, QWidget* main_window, const std::vector<DiffRow>& rows);

} // namespace selvane::app
