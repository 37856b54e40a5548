#pragma once

#include "app/app_context.h"
#include "editor/logic/cleanup.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>
#include <vector>

namespace selvane::app {

class Id3Page;

// The duplicate groups: a summary and a fixed-width listing; changes nothing.
class DupesDialog : public QDialog {
    Q_OBJECT
public:
    DupesDialog(const std::vector<DuplicateGroup>& groups, QWidget* main_window);

    QLabel* summary = nullptr;
    QPlainTextEdit* listing = nullptr;
    QPushButton* close_btn = nullptr;
};

// The genre suggestions, one editable row each; Apply accepts the dialog.
class GenreNormDialog : public QDialog {
    Q_OBJECT
public:
    GenreNormDialog(const std::vector<GenreSuggestion>& suggestions, QWidget* main_window);
    // (current text, entry text) of every row, in the order shown.
    std::vector<std::pair<QString, QString>> rows() const;

    QLabel* header = nullptr;
    QList<QLabel*> currents;
    QList<QLineEdit*> entries;
    QPushButton* apply_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

private:
    std::vector<GenreSuggestion> suggestions_;
};

// Library clean-up of the Batch & Export page: the duplicate search, which
// only reads, and the genre normalisation, which rewrites the listed files'
// genres as one writer of the window's write guard. Both run on the main
// thread over the loaded list in its order. Registers `_id3_find_dupes` and
// `_id3_genre_normalize`.
class CleanupTools : public QObject {
    Q_OBJECT
public:
    // `form` shows the current file's genre again after a rewrite.
    CleanupTools(AppContext& ctx, Id3Page* form);

    void _id3_find_dupes();
    void _id3_genre_normalize();

private:
    // Writes the plan into the listed files and reports in the log.
    void _apply(const GenrePlan& plan);

    AppContext& ctx_;
    QPointer<Id3Page> form_;
};

} // namespace selvane::app
