#include "tabs/batch_page.h"

#include "app/flow_layout.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/analysis_prefs.h"
#include "i18n/catalogue.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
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
// A card's space towards the other column: on the right of a left card, on
// the left of a right card.
constexpr int GAP0 = 16;
constexpr int GAP1 = 202;
// One wheel notch and the distance it scrolls.
constexpr int kNotch = 120;
constexpr int kWheelStep = 20;

// The fields the batch set offers, the same German labels in every language.
const char* const kBatchFields[] = {"Genre",  "Album",   "Album-Künstler", "Jahr",      "Künstler",
                                    "Tonart", "Energie", "Label",          "Komponist", "Kommentar"};

QString tr_key(const char* key)
{
    return _(QString::fromLatin1(key));
}

// A button's text as it is shown: "&" stands for itself, not for a shortcut.
QString button_text(const char* key)
{
    return tr_key(key).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// An entry `chars` characters of its font wide, as a field of that many
// digits plus its padding and border.
int entry_width(const QWidget* w, int chars)
{
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14;
}

// An entry editing `value`, `chars` characters wide; a `shrinking` one
// narrows down to a third of that where its row runs out of room.
QLineEdit* bound_entry(QWidget* parent, int chars, QString& value, bool shrinking = false)
{
    auto* e = new QLineEdit(value, parent);
    if (shrinking) {
        e->setMinimumWidth(entry_width(e, chars / 3));
        e->setMaximumWidth(entry_width(e, chars));
        e->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        e->setFixedWidth(entry_width(e, chars));
    }
    // A narrowed entry shows the start of the pattern.
    e->setCursorPosition(0);
    QObject::connect(e, &QLineEdit::textChanged, e, [&value](const QString& text) { value = text; });
    return e;
}

QLabel* hint_label(QWidget* parent, const QString& text, int size)
{
    QLabel* l = text_label(parent, text, ui_font(size), MUTED);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The right column is narrow in a small window: hints wrap instead of
    // being cut.
    l->setWordWrap(true);
    return l;
}

// A widget holding its children side by side with no margins.
QHBoxLayout* row_in(QWidget* w, int spacing)
{
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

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
    auto* bar_row = row_in(bar, 0);
    bar_row->setContentsMargins(28, 10, 28, 10);
    status_lbl = text_label(bar, ctx_.state._batch_status_var, ui_font(16), MUTED);
    status_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar_row->addWidget(status_lbl, 1);
    col->addWidget(bar);
    col->addWidget(colour_block(page, BORDER, -1, 1));

    // The content is placed by hand inside a clipping frame: no scroll bar,
    // the wheel moves it.
    clip_ = new QWidget(page);
    clip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    col->addWidget(clip_, 1);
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

// Which buttons write: tag all, cover all, detect BPM + key, ReplayGain,
// rename, rename undo, set for all, normalise genre, auto-sort (a move
// renames the loaded files) and the CSV import rewrite or move the loaded
// files and are held back while another writer runs. The platform
// comparison, the harmonic tools, the duplicate search and the exports only
// read them.
void BatchPage::build_cards()
{
    AppState& s = ctx_.state;

    QWidget* body = _gs(tr_key("batch_card_online_tag"), {}, 0, 1);
    auto* flow = new FlowLayout(body, 8, 8);
    flow->addWidget(
        tool_button(body, "btn_tag_all", &AppState::_id3_tag_all_btn, &AppState::_id3_tag_all, true, "Primary"));
    flow->addWidget(tool_button(body, "btn_cover_all", &AppState::_id3_cover_all_btn, &AppState::_id3_cover_all, true));

    body = _gs(tr_key("batch_card_analyse"), tr_key("batch_analyse_hint"), 1, 1);
    auto* analysis = new QVBoxLayout(body);
    analysis->setContentsMargins(0, 0, 0, 0);
    analysis->setSpacing(10);
    flow = new FlowLayout(nullptr, 8, 8);
    flow->addWidget(
        tool_button(body, "btn_analyse_all", &AppState::_id3_analyse_all_btn, &AppState::_id3_analyse_all, true));
    flow->addWidget(tool_button(body, "btn_replaygain", &AppState::_id3_rg_btn, &AppState::_id3_calc_replaygain, true));
    flow->addWidget(tool_button(body, "btn_platform_compare", &AppState::_id3_lufs_compare_btn,
                                &AppState::_id3_lufs_compare, false));
    analysis->addLayout(flow);
    analysis->addLayout(analysis_choices(body));
    _gsep();

    body = _gs(tr_key("batch_card_rename"), tr_key("batch_rename_tokens"), 0, 2);
    flow = new FlowLayout(body, 8, 8);
    // The pattern stays beside its label on every width.
    auto* schema = new QWidget(body);
    QHBoxLayout* schema_row = row_in(schema, 8);
    schema_row->addWidget(text_label(schema, tr_key("batch_rename_schema_label"), ui_font(15), MUTED));
    rename_schema_entry = bound_entry(schema, 42, s._id3_rename_schema_var);
    schema_row->addWidget(rename_schema_entry);
    flow->addWidget(schema);
    flow->addWidget(tool_button(body, "btn_rename", &AppState::_id3_rename_btn, &AppState::_id3_batch_rename, true));
    flow->addWidget(tool_button(body, "btn_rename_undo", &AppState::_id3_rename_undo_btn,
                                &AppState::_id3_batch_rename_undo, true, "Ghost"));
    _gsep();

    body = _gs(tr_key("batch_card_set_field"), {}, 0, 1);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    flow = new FlowLayout(nullptr, 8, 8);
    set_field_combo = new QComboBox(body);
    for (const char* field : kBatchFields)
        set_field_combo->addItem(QString::fromUtf8(field));
    set_field_combo->setFixedWidth(entry_width(set_field_combo, 14) + 18);
    set_field_combo->setCurrentText(s._id3_batch_set_field_var);
    connect(set_field_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { ctx_.state._id3_batch_set_field_var = text; });
    flow->addWidget(set_field_combo);
    set_value_entry = bound_entry(body, 18, s._id3_batch_set_value_var);
    flow->addWidget(set_value_entry);
    flow->addWidget(
        tool_button(body, "btn_set_for_all", &AppState::_id3_batch_set_btn, &AppState::_id3_batch_set, true));
    lines->addLayout(flow);
    flow = new FlowLayout(nullptr, 10, 8);
    flow->addWidget(tool_button(body, "btn_genre_normalize", &AppState::_id3_genre_norm_btn,
                                &AppState::_id3_genre_normalize, true));
    flow->addWidget(text_label(body, tr_key("batch_genre_hint"), ui_font(13), MUTED));
    lines->addLayout(flow);

    body = _gs(tr_key("batch_card_auto_sort"), {}, 1, 1);
    lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(text_label(body, tr_key("batch_rename_schema_label"), ui_font(15), MUTED));
    sort_schema_entry = bound_entry(body, 22, s._id3_sort_schema_var, true);
    first->addWidget(sort_schema_entry, 1);
    first->addStretch(0);
    lines->addLayout(first);
    lines->addSpacing(4);
    lines->addWidget(hint_label(body, tr_key("auto_sort_tokens"), 13));
    lines->addSpacing(8);
    flow = new FlowLayout(nullptr, 8, 8);
    // 12 px between the two choices and 16 after them; in a narrow column
    // each may take a line of its own.
    move_radio = new QRadioButton(tr_key("auto_sort_move"), body);
    auto* copy_box = new QWidget(body);
    row_in(copy_box, 0)->setContentsMargins(12 - 8, 0, 16 - 8, 0);
    copy_radio = new QRadioButton(tr_key("auto_sort_copy"), copy_box);
    copy_box->layout()->addWidget(copy_radio);
    auto* group = new QButtonGroup(body);
    for (auto [radio, value] : {std::pair{move_radio, "move"}, std::pair{copy_radio, "copy"}}) {
        const QString v = QString::fromLatin1(value);
        radio->setChecked(s._id3_sort_move_var == v);
        connect(radio, &QRadioButton::toggled, this, [this, v](bool on) {
            if (on)
                ctx_.state._id3_sort_move_var = v;
        });
        group->addButton(radio);
    }
    flow->addWidget(move_radio);
    flow->addWidget(copy_box);
    flow->addWidget(tool_button(body, "btn_auto_sort", &AppState::_id3_auto_sort_btn, &AppState::_id3_auto_sort, true));
    lines->addLayout(flow);
    _gsep();

    body = _gs(tr_key("batch_card_csv"), {}, 0, 2);
    flow = new FlowLayout(body, 8, 8);
    flow->addWidget(exchange_button(body, "btn_csv_export", &AppState::_id3_csv_export, false));
    csv_import_btn_ = exchange_button(body, "btn_csv_import", &AppState::_id3_csv_import, true);
    flow->addWidget(csv_import_btn_);
    flow->addWidget(exchange_button(body, "btn_rekordbox", &AppState::_id3_rekordbox_export, false));
    flow->addWidget(exchange_button(body, "btn_traktor", &AppState::_id3_traktor_export, false));
    flow->addWidget(exchange_button(body, "btn_serato", &AppState::_id3_serato_export, false));
    _gsep();

    body = _gs(tr_key("batch_card_harmonic"), {}, 0, 1);
    flow = new FlowLayout(body, 8, 8);
    flow->addWidget(
        tool_button(body, "btn_camelot_wheel", &AppState::_id3_camelot_btn, &AppState::_id3_camelot_wheel, false));
    flow->addWidget(tool_button(body, "btn_harmonic_sort", &AppState::_id3_harmonic_sort_btn,
                                &AppState::_id3_harmonic_sort, false));

    body = _gs(tr_key("batch_card_dupes"), tr_key("batch_dupes_hint"), 1, 1);
    flow = new FlowLayout(body, 8, 8);
    flow->addWidget(tool_button(body, "btn_find_dupes", &AppState::_id3_dupes_btn, &AppState::_id3_find_dupes, false));
    _gsep();
}

// The key notation and tempo range that Detect BPM + Key, analyse all and
// selvane-cli use; a choice is stored at once.
QLayout* BatchPage::analysis_choices(QWidget* body)
{
    const AnalysisPrefs prefs = analysis_prefs();
    key_notation_combo = new QComboBox(body);
    for (const auto& [notation, key] : {std::pair{KeyNotation::Musical, "key_notation_musical"},
                                        std::pair{KeyNotation::Camelot, "key_notation_camelot"},
                                        std::pair{KeyNotation::OpenKey, "key_notation_openkey"}}) {
        key_notation_combo->addItem(tr_key(key), key_notation_name(notation));
        if (notation == prefs.notation)
            key_notation_combo->setCurrentIndex(key_notation_combo->count() - 1);
    }
    tempo_range_combo = new QComboBox(body);
    for (const TempoRange& r : TEMPO_RANGES) {
        tempo_range_combo->addItem(
            _(QStringLiteral("tempo_range_option"), {{QStringLiteral("low"), r.low}, {QStringLiteral("high"), r.high}}),
            r.text());
        if (r == prefs.range)
            tempo_range_combo->setCurrentIndex(tempo_range_combo->count() - 1);
    }
    const auto store = [this] {
        AnalysisPrefs chosen = analysis_prefs();
        chosen.notation = key_notation_from_name(key_notation_combo->currentData().toString()).value_or(chosen.notation);
        chosen.range = tempo_range_from_text(tempo_range_combo->currentData().toString()).value_or(chosen.range);
        save_analysis_prefs(chosen);
    };
    connect(key_notation_combo, &QComboBox::currentIndexChanged, this, store);
    connect(tempo_range_combo, &QComboBox::currentIndexChanged, this, store);

    auto* flow = new FlowLayout(nullptr, 16, 8);
    for (auto [label, combo] : {std::pair{"batch_key_notation_label", key_notation_combo},
                                std::pair{"batch_tempo_range_label", tempo_range_combo}}) {
        // Each label stays above its choice: the right column is narrow in a
        // small window, and a choice beside its label would be cut there.
        auto* pair = new QWidget(body);
        auto* column = new QVBoxLayout(pair);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        combo->setParent(pair);
        column->addWidget(text_label(pair, tr_key(label), ui_font(13), MUTED));
        column->addWidget(combo);
        flow->addWidget(pair);
    }
    return flow;
}

QWidget* BatchPage::_gs(const QString& title, const QString& hint, int gcol, int colspan)
{
    auto* card = new QWidget(content_);
    card->setObjectName(QStringLiteral("batchCard"));
    // The two columns share the width equally, whatever the cards ask for
    // (only their minimum counts, below).
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(card);
    const bool alone = colspan == 1;
    col->setContentsMargins(alone && gcol == 1 ? GAP1 : 0, 22, alone && gcol == 0 ? GAP0 : 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    head->addWidget(colour_block(card, ACCENT, 4));
    QLabel* title_lbl = text_label(card, title, ui_font(17, true), TEXT);
    title_lbl->setObjectName(QStringLiteral("batchCardTitle"));
    head->addWidget(title_lbl, 1);
    col->addLayout(head);
    if (!hint.isEmpty()) {
        col->addSpacing(3);
        QLabel* hint_lbl = hint_label(card, hint, 13);
        hint_lbl->setObjectName(QStringLiteral("batchCardHint"));
        col->addWidget(hint_lbl);
    }
    col->addSpacing(10);
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("batchCardBody"));
    col->addWidget(body);
    // A card shorter than its row keeps its controls at the top.
    col->addStretch(1);

    grid_->addWidget(card, row_, gcol, 1, colspan);
    cards_.append(card);
    // A card on the right or across both columns ends its row.
    if (gcol + colspan >= 2)
        ++row_;
    return body;
}

void BatchPage::_gsep()
{
    auto* sep = new QWidget(content_);
    sep->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* lay = new QVBoxLayout(sep);
    lay->setContentsMargins(0, 18, 0, 0);
    lay->addWidget(colour_block(sep, BORDER, -1, 1));
    grid_->addWidget(sep, row_, 0, 1, 2);
    ++row_;
}

QPushButton* BatchPage::tool_button(QWidget* parent, const char* key, Slot slot, Hook hook, bool writes,
                                    const char* style)
{
    QPushButton* b = _sbtn(
        parent, button_text(key), [this, hook] { start(hook); }, QString::fromLatin1(style), false);
    AppState& s = ctx_.state;
    s.*slot = b;
    starts_.append({b, hook});
    // Undo follows the rename history, not the loaded list.
    if (slot != &AppState::_id3_rename_undo_btn)
        s._id3_collection_btns.append(b);
    if (writes)
        writers_.append(b);
    return b;
}

QPushButton* BatchPage::exchange_button(QWidget* parent, const char* key, Hook hook, bool writes)
{
    QPushButton* b = styled_button(
        parent, button_text(key), [this, hook] { start(hook); }, QStringLiteral("MdSecondary"), true);
    exchange_btns.append(b);
    starts_.append({b, hook});
    if (writes)
        writers_.append(b);
    return b;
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
    if (set_field_combo->findText(s._id3_batch_set_field_var) >= 0)
        set_field_combo->setCurrentText(s._id3_batch_set_field_var);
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
    for (QWidget* card : cards_)
        card->setMinimumWidth(card->layout()->totalMinimumSize().width());
    content_->setGeometry(0, -_sy, width, std::max(content_->height(), 1));
    const int asked = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    _sy = std::clamp(_sy, 0, std::max(0, asked - clip_->height()));
    content_->setGeometry(0, -_sy, width, asked);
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
        // The field chooser keeps its choice under the wheel.
        return watched == set_field_combo;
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
