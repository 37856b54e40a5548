#pragma once

#include "app/app_context.h"
#include "tabs/logic/file_info.h"

#include <QBoxLayout>
#include <QLabel>
#include <QObject>
#include <QTreeWidget>

namespace selvane::app {

// The File Info page: a read-only table of the technical data of every file
// in the tag editor's list, sorted by a click on a column heading. The rows
// and the sort state are an InfoTable; this class only shows them.
class InfoPage : public QObject {
    Q_OBJECT
public:
    InfoPage(QWidget* page, AppContext& ctx);

    // Rebuilds every row from the loaded list and sorts again by the stored
    // column and direction. Registered as the shared `_info_refresh` hook.
    void _info_refresh();
    // A heading click (toggle) or a sort again in the stored direction.
    void _info_sort(int column, bool toggle = true);

    const InfoTable& table() const { return table_; }

    // The room a heading's text leaves in its column: the sheet's padding of
    // 4 px each side, its 1-px border and a margin.
    static constexpr int kHeadingPadding = 16;

    QTreeWidget* tree = nullptr;
    QLabel* status_lbl = nullptr;
    QLabel* hint_lbl = nullptr;

private:
    void _build_info_tab(QWidget* page);
    // Shows the table's rows and headings; the selected file stays selected.
    void show_rows();
    // The headings, each with its whole text as a tooltip for when the
    // column is narrower than it.
    void show_headings();
    // The sort hint beside the status, or below it where they would meet.
    void place_hint();
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppContext& ctx_;
    InfoTable table_;
    QBoxLayout* head_ = nullptr;
    int col_margins_ = 0;
};

} // namespace selvane::app
