#include "tabs/batch_page.h"

#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace selvane::app {

namespace {

constexpr int kPage = 3;
// The grid's padding left and right, and below.
constexpr int PX = 32;
constexpr int kGridBottom = 28;
// One wheel notch and the distance it scrolls.
constexpr int kNotch = 120;
constexpr int kWheelStep = 20;

} // namespace

BatchPage::BatchPage(QWidget* page, AppContext& ctx) : QObject(page), ctx_(ctx), page_(page)
{
    _build_batch_tab(page);
    AppState& s = ctx_.state;
    s._batch_refresh = [this] { _batch_place(); };
    s._batch_update_status = [this] { status_lbl->setText(ctx_.state._batch_status_var); };
    s._write_guard.on_change([this] { hold_back_writers(); });
    // One filter on the whole application: the wheel anywhere in the window
    // (beside every other wheel handler, not instead), the frames' sizes and
    // the writing buttons' enabling.
    qApp->installEventFilter(this);
}

void BatchPage::_build_batch_tab(QWidget* page)
{
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("batchStatus"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#batchStatus { background: %1; }").arg(SURFACE));
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(28, 10, 28, 10);
    bar_row->setSpacing(0);
    status_lbl = text_label(bar, ctx_.state._batch_status_var, ui_font(16), MUTED);
    status_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar_row->addWidget(status_lbl, 1);
    col->addWidget(bar);
    col->addWidget(colour_block(page, BORDER, -1, 1));

    // The content is placed by hand inside a clipping frame; the wheel and
    // the scroll bar beside it (shown when the content is taller than the
    // frame) move it.
    auto* scroll_row = new QHBoxLayout;
    scroll_row->setContentsMargins(0, 0, 0, 0);
    scroll_row->setSpacing(0);
    clip_ = new QWidget(page);
    clip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scroll_row->addWidget(clip_, 1);
    scroll_bar_ = new QScrollBar(Qt::Vertical, page);
    scroll_bar_->setSingleStep(kWheelStep);
    scroll_bar_->hide();
    scroll_row->addWidget(scroll_bar_);
    col->addLayout(scroll_row, 1);
    connect(scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (_placing || value == _sy)
            return;
        _sy = value;
        _batch_place();
    });
    content_ = new QWidget(clip_);
    content_->setObjectName(QStringLiteral("batchContent"));
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(PX, 0, PX, kGridBottom);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    build_cards();
    // Below the last row the rest of the content stays empty.
    grid_->setRowStretch(row_, 1);
}

void BatchPage::leave_out_missing_tools()
{
    AppState& s = ctx_.state;
    for (const auto& [button, hook] : starts_) {
        if (s.*hook)
            continue;
        s._id3_collection_btns.removeAll(QPointer<QPushButton>(button));
        writers_.removeAll(QPointer<QPushButton>(button));
        button->setEnabled(false);
    }
}

void BatchPage::start(Hook hook)
{
    // A copy: the tool may register itself again while it runs.
    const std::function<void()> run = ctx_.state.*hook;
    if (run)
        run();
}

void BatchPage::hold_back_writers()
{
    const bool busy = ctx_.state._write_guard.busy();
    for (const QPointer<QPushButton>& b : writers_) {
        if (!b)
            continue;
        if (busy) {
            if (b->isEnabled())
                hold(b);
            continue;
        }
        // Back to what the loaded list allows (the CSV import and the rename
        // undo do not follow the list); what a tool disabled itself was never
        // held and stays for the tool to restore.
        if (!held_.remove(b))
            continue;
        const bool loaded = !ctx_.state._id3_list.files().isEmpty();
        b->setEnabled(loaded || b == csv_import_btn_ || b == ctx_.state._id3_rename_undo_btn);
    }
}

void BatchPage::hold(QPushButton* button)
{
    holding_ = true;
    button->setEnabled(false);
    holding_ = false;
    held_.insert(button);
}

void BatchPage::show_values()
{
    const AppState& s = ctx_.state;
    const auto show = [](QLineEdit* e, const QString& v) {
        if (e->text() != v)
            e->setText(v);
    };
    show(rename_schema_entry, s._id3_rename_schema_var);
    show(set_value_entry, s._id3_batch_set_value_var);
    show(sort_schema_entry, s._id3_sort_schema_var);
    if (const int index = set_field_combo->findData(s._id3_batch_set_field_var); index >= 0)
        set_field_combo->setCurrentIndex(index);
    (s._id3_sort_move_var == QLatin1String("copy") ? copy_radio : move_radio)->setChecked(true);
}

void BatchPage::_batch_place()
{
    if (ctx_.state._current_tab != kPage || _placing)
        return;
    const int width = clip_->width();
    if (width <= 1) {
        // Not laid out yet: again once it is (a hidden frame waits for its
        // first showing instead).
        if (clip_->isVisible())
            QTimer::singleShot(0, this, [this] { _batch_place(); });
        return;
    }
    _placing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{_placing};
    // The columns share the width equally, but none gets narrower than its
    // widest control: in a small window the right one, behind its wide gap,
    // takes what it needs from the left one. Measured once the style sheet
    // has given the controls their fonts.
    const auto measure = [this](int gap) {
        for (QWidget* card : std::as_const(right_cards_)) {
            QMargins m = card->layout()->contentsMargins();
            m.setLeft(gap);
            card->layout()->setContentsMargins(m);
        }
        for (QWidget* card : std::as_const(cards_))
            card->setMinimumWidth(card->layout()->totalMinimumSize().width());
        grid_->invalidate();
        return grid_->totalMinimumSize().width();
    };
    // Where the columns do not fit, the right column's wide gap gives way
    // first, so that no control runs out of view.
    const int deficit = measure(GAP1) - width;
    if (deficit > 0)
        measure(std::max(GAP0, GAP1 - deficit));
    content_->setGeometry(0, -_sy, width, std::max(content_->height(), 1));
    const int asked = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    const int most = std::max(0, asked - clip_->height());
    _sy = std::clamp(_sy, 0, most);
    content_->setGeometry(0, -_sy, width, asked);
    scroll_bar_->setRange(0, most);
    scroll_bar_->setPageStep(clip_->height());
    scroll_bar_->setValue(_sy);
    // Showing or hiding the bar changes the frame's width, which places
    // the content again.
    scroll_bar_->setVisible(most > 0);
}

void BatchPage::_on_mousewheel(int delta)
{
    if (ctx_.state._current_tab != kPage || !page_->isVisible())
        return;
    // Whole notches scroll at once; smaller turns (touchpads) add up, and a
    // turn the other way starts afresh.
    if ((wheel_rest_ < 0 && delta > 0) || (wheel_rest_ > 0 && delta < 0))
        wheel_rest_ = 0;
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / kNotch;
    wheel_rest_ -= notches * kNotch;
    _sy -= notches * kWheelStep;
    _batch_place();
}

bool BatchPage::wheel_for_page(QObject* receiver, QEvent* event) const
{
    // A turn of the wheel reaches the window first and then, spontaneous
    // still, each widget from the one under the pointer up to the window;
    // one sent to a widget directly reaches only that one. Each is counted
    // once, and only in the main window (not its dialogs).
    const bool at_window = receiver->isWindowType();
    if (at_window != event->spontaneous())
        return false;
    if (at_window)
        return receiver == ctx_.window->windowHandle();
    return receiver->isWidgetType() && static_cast<QWidget*>(receiver)->window() == ctx_.window;
}

bool BatchPage::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (wheel_for_page(watched, event))
            _on_mousewheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // The field chooser keeps its choice under the wheel, and the scroll
        // bar leaves the turn to the page, which has taken it already.
        return watched == set_field_combo || watched == scroll_bar_;
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == clip_) {
            if (event->type() == QEvent::Show)
                show_values();
            _batch_place();
        }
        break;
    case QEvent::LayoutRequest:
        if (watched == content_)
            _batch_place();
        break;
    case QEvent::EnabledChange: {
        auto* b = qobject_cast<QPushButton*>(watched);
        if (!b || holding_ || !writers_.contains(b))
            break;
        // Whoever enables a writing button while another writer runs, it
        // waits for the end; one that a tool disabled is the tool's again.
        if (b->isEnabled() && ctx_.state._write_guard.busy())
            hold(b);
        else if (!b->isEnabled())
            held_.remove(b);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace selvane::app
