#include "tabs/batch_page.h"

#include "app/flow_layout.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/analysis_prefs.h"
#include "editor/logic/batch_set.h"
#include "i18n/catalogue.h"
#include "tags/tag_record.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

// The Batch & Export page's cards: their tool buttons, fields and hints on
// the two-column grid. The page's frame, its scrolling and the holding back
// of writers are in batch_page.cpp.

namespace selvane::app {

namespace {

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
    rename_schema_entry->setToolTip(tr_key("batch_rename_several"));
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
    // Each entry shows its label in the interface language and holds the
    // German label that the field choice stores.
    for (const QString& label : _BATCH_FIELDS())
        set_field_combo->addItem(batch_field_shown(label), label);
    set_field_combo->setFixedWidth(entry_width(set_field_combo, 14) + 18);
    set_field_combo->setCurrentIndex(std::max(0, set_field_combo->findData(s._id3_batch_set_field_var)));
    connect(set_field_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        ctx_.state._id3_batch_set_field_var = set_field_combo->itemData(index).toString();
    });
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
    if (alone && gcol == 1)
        right_cards_.append(card);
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

} // namespace selvane::app
