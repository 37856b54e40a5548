#pragma once

#include "app/app_context.h"
#include "app/app_state.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>

#include <functional>

namespace selvane::app {

// The Batch & Export page: cards of the collection tools on a two-column
// grid, one status line and a content area that the mouse wheel and a scroll
// bar scroll. It
// owns no data: its fields edit the shared pattern and choice values, and
// its buttons start the tools' hooks in AppState (a button whose hook is not
// registered does nothing).
class BatchPage : public QObject {
    Q_OBJECT
public:
    BatchPage(QWidget* page, AppContext& ctx);

    // Places the content at the current offset and the clipping frame's
    // width, keeping the offset inside the content. Registered as the shared
    // `_batch_refresh` hook; does nothing while another page is shown.
    void _batch_place();
    // One wheel turn of `delta` (120 per notch; away from the user is
    // positive).
    void _on_mousewheel(int delta);

    // Called once every tool of the window has registered its hook: a button
    // whose tool is not part of this program stays disabled, rather than
    // offering a click that does nothing.
    void leave_out_missing_tools();

    int scroll_offset() const { return _sy; }
    QWidget* clip() const { return clip_; }
    QScrollBar* scroll_bar() const { return scroll_bar_; }
    QWidget* content() const { return content_; }
    QGridLayout* grid() const { return grid_; }
    // The cards' frames in the order they were made.
    const QList<QWidget*>& cards() const { return cards_; }

    QLabel* status_lbl = nullptr;
    QLineEdit* rename_schema_entry = nullptr;
    QComboBox* set_field_combo = nullptr;
    QLineEdit* set_value_entry = nullptr;
    QLineEdit* sort_schema_entry = nullptr;
    QRadioButton* move_radio = nullptr;
    QRadioButton* copy_radio = nullptr;
    // The analysis choices: item data "musical"/"camelot"/"openkey" and
    // "80-160" etc.
    QComboBox* key_notation_combo = nullptr;
    QComboBox* tempo_range_combo = nullptr;
    // Export CSV, Import CSV, Rekordbox, Traktor, Serato: always enabled.
    QList<QPushButton*> exchange_btns;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A card's space towards the other column: on the right of a left card,
    // on the left of a right card (in a narrow window the right one gives
    // way down to the left one's).
    static constexpr int GAP0 = 16;
    static constexpr int GAP1 = 202;

    using Slot = QPointer<QPushButton> AppState::*;
    using Hook = std::function<void()> AppState::*;

    void _build_batch_tab(QWidget* page);
    void build_cards();
    // One card in grid column `gcol` over `colspan` columns; its body.
    QWidget* _gs(const QString& title, const QString& hint, int gcol, int colspan);
    QLayout* analysis_choices(QWidget* body);
    // A line across both columns.
    void _gsep();
    // A small tool button, disabled until files are loaded, stored in `slot`.
    QPushButton* tool_button(QWidget* parent, const char* key, Slot slot, Hook hook, bool writes,
                             const char* style = "Secondary");
    QPushButton* exchange_button(QWidget* parent, const char* key, Hook hook, bool writes);
    void start(Hook hook);
    // The write guard's refresh: holds the writing buttons back while busy.
    void hold_back_writers();
    void hold(QPushButton* button);
    // Shows the shared values in the fields again.
    void show_values();
    bool wheel_for_page(QObject* receiver, QEvent* event) const;

    AppContext& ctx_;
    QWidget* page_ = nullptr;
    QWidget* clip_ = nullptr;
    QScrollBar* scroll_bar_ = nullptr;
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QWidget*> cards_;
    QList<QWidget*> right_cards_;
    int row_ = 0;

    // Scroll offset in pixels and the guard against placing within placing.
    int _sy = 0;
    bool _placing = false;
    // Wheel turns of less than a notch, kept until they add up to one.
    int wheel_rest_ = 0;

    // The buttons whose tools write, rename or move the loaded files, and
    // those among them that the write guard disabled.
    QList<QPointer<QPushButton>> writers_;
    // Every button with the hook it starts.
    QList<std::pair<QPushButton*, Hook>> starts_;
    QSet<QPushButton*> held_;
    bool holding_ = false;
    QPushButton* csv_import_btn_ = nullptr;
};

} // namespace selvane::app
