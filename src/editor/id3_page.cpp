#include "editor/id3_page.h"

#include "app/app_state.h"
#include "app/flow_layout.h"
#include "app/page_layout.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/cover_view.h"
#include "editor/logic/player.h"
#include "editor/logic/player_output.h"
#include "editor/logic/playback.h"
#include "editor/player_row.h"
#include "i18n/catalogue.h"
#include "tags/tag_record.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace selvane::app {

std::atomic<int> Id3Page::live_analyses_{0};

namespace {

// A container painted SURFACE like the editor box around it.
QWidget* surface(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("id3Surface"));
    return w;
}

QLabel* field_label(QWidget* parent, const QString& key)
{
    return text_label(parent, _(QStringLiteral("fld_") + key), ui_font(15), MUTED);
}

} // namespace

Id3Page::Id3Page(QWidget* page, AppContext& ctx)
    : QObject(page), ctx_(ctx), door_(std::make_shared<MainThreadDoor>(this))
{
    player_ = std::make_unique<PreviewPlayer>(make_portaudio_output(playback_library()));
    _build_id3_tab(page);
    AppState& s = ctx_.state;
    s._id3_on_select = [this] { _id3_on_select(); };
    s._id3_clear_editor = [this] { _id3_clear_editor(); };
    s._player_stop = [this] { player_->stop(); };
    s._id3_snapshot = [this] { _id3_snapshot(); };
    s._write_guard.on_change([this] { update_save_button(); });
    // As soon as the event loop runs, the empty cover replaces the plain text.
    QMetaObject::invokeMethod(
        this, [this] { cover->show_cover(std::nullopt); }, Qt::QueuedConnection);
}

Id3Page::~Id3Page()
{
    // The window's state is gone by now (the window destroys its widgets
    // after its members), so only the door is shut.
    door_->revoke();
}

void Id3Page::_build_id3_tab(QWidget* page)
{
    const TimelineLayout t =
        _build_timeline_layout(page, QString(), QString(), {_(QStringLiteral("id3_sidebar_step"))});
    QWidget* step = t.steps.first();
    auto* step_col = new QVBoxLayout(step);
    step_col->setContentsMargins(0, 0, 0, 0);
    step_col->setSpacing(0);
    // The cover and the fields scroll in a short window; the lookup, Save
    // and the player stay below them, always in reach.
    auto* scrolled = new QWidget(step);
    step_col->addWidget(scrolled, 1);
    QWidget* area = vertical_scroller(scrolled, QStringLiteral("id3Area"), BG);
    auto* lay = new QVBoxLayout(area);
    lay->setContentsMargins(28, 16, 28, 0);
    lay->setSpacing(0);
    lay->addWidget(text_label(area, _(QStringLiteral("id3_section_edit")), ui_font(22, true), TEXT), 0,
                   Qt::AlignLeft);
    lay->addSpacing(8);
    lay->addWidget(colour_block(area, BORDER, -1, 1));
    lay->addSpacing(10);

    // The box and the containers and radio buttons in it are on SURFACE; the
    // window's style would paint them BG.
    const QString surface_sheet =
        QStringLiteral("#id3EditorBox, #id3EditorFooter, #id3Surface { background: %1; }").arg(SURFACE);
    auto* box = new QFrame(area);
    box->setObjectName(QStringLiteral("id3EditorBox"));
    box->setStyleSheet(surface_sheet);
    lay->addWidget(box, 1);
    build_form(box);

    auto* footer_row = new QHBoxLayout;
    footer_row->setContentsMargins(28, 0, 28, 16);
    // The footer lines up with the box above it, which the form's scroll bar
    // narrows while it shows.
    footer_row_ = footer_row;
    if (auto* scroll = qobject_cast<QScrollArea*>(area->parentWidget()->parentWidget())) {
        form_scroll_bar_ = scroll->verticalScrollBar();
        form_scroll_bar_->installEventFilter(this);
    }
    auto* footer = new QFrame(step);
    footer->setObjectName(QStringLiteral("id3EditorFooter"));
    footer->setStyleSheet(surface_sheet);
    footer_row->addWidget(footer);
    step_col->addLayout(footer_row);
    build_footer(footer);
}

QWidget* Id3Page::build_form(QWidget* box)
{
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(build_cover_column(box), 0, Qt::AlignTop | Qt::AlignLeft);
    top->addWidget(build_fields(box), 1, Qt::AlignTop);
    col->addLayout(top);
    col->addStretch(1);
    return box;
}

QWidget* Id3Page::build_footer(QWidget* footer)
{
    auto* col = new QVBoxLayout(footer);
    col->setContentsMargins(14, 0, 14, 10);
    col->setSpacing(0);
    col->addWidget(colour_block(footer, BORDER, -1, 1));
    col->addSpacing(6 + 4);
    col->addWidget(build_source_row(footer));
    col->addSpacing(4);
    col->addWidget(build_button_row(footer));

    col->addSpacing(3);
    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(10);
    lookup_status_lbl = text_label(footer, QString(), ui_font(15), MUTED);
    status_lbl = text_label(footer, QString(), ui_font(15), MUTED);
    status_row->addWidget(lookup_status_lbl);
    status_row->addWidget(status_lbl);
    status_row->addStretch(1);
    col->addLayout(status_row);

    col->addSpacing(6);
    player_row = new PlayerRow(*player_, footer);
    col->addWidget(player_row);
    return footer;
}

QWidget* Id3Page::build_cover_column(QWidget* parent)
{
    auto* column = surface(parent);
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    cover = new CoverView(column);
    connect(cover, &ClickableLabel::clicked, this, &Id3Page::_id3_pick_cover);
    lay->addWidget(cover);
    lay->addSpacing(6);
    cover_pick_btn = _sbtn(column, _(QStringLiteral("id3_cover_btn_pick")), [this] { _id3_pick_cover(); });
    lay->addWidget(cover_pick_btn);
    lay->addSpacing(3);
    cover_remove_btn =
        _sbtn(column, _(QStringLiteral("id3_cover_btn_remove")), [this] { _id3_remove_cover(); }, QStringLiteral("Ghost"));
    lay->addWidget(cover_remove_btn);
    column->setFixedWidth(COVER_BOX);
    return column;
}

QWidget* Id3Page::build_fields(QWidget* parent)
{
    auto* fields = surface(parent);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(3);

    auto entry = [this, fields](const QString& key) {
        auto* e = new QLineEdit(fields);
        e->setFont(ui_font(14));
        _id3_vars.insert(key, e);
        return e;
    };
    for (const QString& key : ID3_FIELDS()) {
        field_labels_.insert(key, field_label(fields, key));
        entry(key);
    }
    camelot_lbl = text_label(fields, QString(), ui_font(15), ACCENT3);
    camelot_lbl->setContentsMargins(4, 0, 0, 0);
    stars_lbl = text_label(fields, QString(), ui_font(15), ACCENT3);
    stars_lbl->setContentsMargins(10, 0, 0, 0);
    energy_hint_ = text_label(fields, _(QStringLiteral("id3_energy_hint")), ui_font(15), MUTED);
    energy_hint_->setContentsMargins(0, 2, 0, 0);
    // One line where it fits; wrapped rather than cut in a narrow window.
    energy_hint_->setWordWrap(true);
    fields_grid_ = grid;
    fields_ = fields;
    arrange_fields(false);
    fields->installEventFilter(this);

    // The labels follow every write of their field, by the user or the program.
    connect(_id3_vars.value(QStringLiteral("key")), &QLineEdit::textChanged, this,
            [this](const QString& t) { camelot_lbl->setText(camelot_label(t)); });
    connect(_id3_vars.value(QStringLiteral("rating")), &QLineEdit::textChanged, this,
            [this](const QString& t) { stars_lbl->setText(star_label(t)); });
    // Tab moves through the fields in their list order.
    QWidget* previous = nullptr;
    for (const QString& key : ID3_FIELDS()) {
        QWidget* e = _id3_vars.value(key);
        if (previous)
            QWidget::setTabOrder(previous, e);
        previous = e;
    }
    return fields;
}

void Id3Page::arrange_fields(bool one_column)
{
    if (fields_one_column_ == one_column && fields_grid_->count() > 0)
        return;
    fields_one_column_ = one_column;
    QGridLayout* grid = fields_grid_;
    while (grid->count() > 0)
        delete grid->takeAt(0);
    for (int c = 0; c < 5; ++c) {
        grid->setColumnStretch(c, 0);
        grid->setColumnMinimumWidth(c, 0);
    }
    const auto place = [&](const QString& key, int row, int column, int gap_before) {
        QLabel* l = field_labels_.value(key);
        l->setContentsMargins(gap_before, 0, 6, 0);
        grid->addWidget(l, row, column);
        grid->addWidget(_id3_vars.value(key), row, column + 1);
    };
    const QList<std::pair<QString, QString>> pairs = {
        {QStringLiteral("title"), QStringLiteral("artist")},      {QStringLiteral("album"), QStringLiteral("albumartist")},
        {QStringLiteral("date"), QStringLiteral("tracknumber")},  {QStringLiteral("genre"), QStringLiteral("bpm")},
        {QStringLiteral("key"), QStringLiteral("energy")},        {QStringLiteral("publisher"), QStringLiteral("composer")},
    };
    int row = 0;
    if (one_column) {
        // A narrow window: one field a row, each entry as wide as the form.
        grid->setColumnStretch(1, 1);
        grid->setColumnMinimumWidth(2, 46);
        for (const auto& [left, right] : pairs) {
            place(left, row, 0, 0);
            if (left == QLatin1String("key"))
                grid->addWidget(camelot_lbl, row, 2);
            ++row;
            place(right, row++, 0, 0);
        }
        place(QStringLiteral("rating"), row, 0, 0);
        grid->addWidget(stars_lbl, row++, 2);
        place(QStringLiteral("comment"), row, 0, 0);
        grid->addWidget(_id3_vars.value(QStringLiteral("comment")), row++, 1, 1, 2);
        grid->addWidget(energy_hint_, row, 0, 1, 3);
        return;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 46);
    for (const auto& [left, right] : pairs) {
        place(left, row, 0, 0);
        place(right, row, 3, 12);
        ++row;
    }
    grid->addWidget(camelot_lbl, 4, 2);
    place(QStringLiteral("rating"), row, 0, 0);
    grid->addWidget(stars_lbl, row, 2, 1, 3);
    ++row;
    place(QStringLiteral("comment"), row, 0, 0);
    grid->addWidget(_id3_vars.value(QStringLiteral("comment")), row, 1, 1, 4);
    ++row;
    grid->addWidget(energy_hint_, row, 0, 1, 5);
}

bool Id3Page::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_scroll_bar_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const int bar = event->type() == QEvent::Show ? form_scroll_bar_->sizeHint().width() : 0;
        footer_row_->setContentsMargins(28, 0, 28 + bar, 16);
    }
    // Two fields a row where each entry keeps a useful width, one otherwise.
    if (watched == fields_ && event->type() == QEvent::Resize)
        arrange_fields(fields_->width() < kTwoColumnWidth);
    return QObject::eventFilter(watched, event);
}

QWidget* Id3Page::build_source_row(QWidget* parent)
{
    auto* row_w = surface(parent);
    // The connect buttons go to a second line in a narrow window.
    auto* flow = new FlowLayout(row_w, 4, 4);
    auto* choice = surface(row_w);
    auto* row = new QHBoxLayout(choice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(text_label(choice, _(QStringLiteral("id3_online_src_label")), ui_font(15), MUTED));
    row->addSpacing(8);
    auto* group = new QButtonGroup(choice);
    for (const char* name : {"MusicBrainz", "Discogs", "Spotify"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(name), choice);
        radio->setFont(ui_font(14));
        radio->setObjectName(QStringLiteral("id3Surface"));
        radio->setChecked(ctx_.state._id3_source_var == radio->text());
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on)
                ctx_.state._id3_source_var = radio->text();
        });
        group->addButton(radio);
        if (!source_radios.isEmpty())
            row->addSpacing(10);
        row->addWidget(radio);
        source_radios << radio;
    }
    flow->addWidget(choice);
    // The service connection code gives them their texts and actions.
    _discogs_connect_btn =
        _sbtn(row_w, _(QStringLiteral("discogs_connect_btn")), nullptr, QStringLiteral("Teal"), false);
    flow->addWidget(_discogs_connect_btn);
    _spotify_connect_btn =
        _sbtn(row_w, _(QStringLiteral("spotify_connect_btn")), nullptr, QStringLiteral("Teal"), false);
    flow->addWidget(_spotify_connect_btn);
    return row_w;
}

QWidget* Id3Page::build_button_row(QWidget* parent)
{
    auto* row_w = surface(parent);
    // Eight buttons outgrow a narrow window: they continue on a second line.
    auto* row = new FlowLayout(row_w, 5, 5);
    auto add = [&](const char* key, std::function<void()> action, const char* style) {
        QPushButton* b = _sbtn(row_w, _(QString::fromLatin1(key)), std::move(action), QString::fromLatin1(style), false);
        row->addWidget(b);
        return b;
    };
    lookup_btn = add("id3_btn_online", nullptr, "Teal");
    save_btn = add("id3_btn_save", [this] { _id3_save(); }, "Primary");
    from_fn_btn = add("id3_btn_from_fn", [this] {
        if (ctx_.state._id3_from_filename)
            ctx_.state._id3_from_filename();
    }, "Secondary");
    analyse_btn = add("id3_btn_analyse", [this] { _id3_analyse(); }, "Secondary");
    undo_btn = add("id3_btn_undo", [this] { _id3_undo(); }, "Ghost");
    copy_btn = add("id3_btn_copy", [this] { _id3_copy_tags(); }, "Secondary");
    paste_btn = add("id3_btn_paste", [this] { _id3_paste_tags(); }, "Secondary");
    fingerprint_btn = add("id3_btn_fingerprint", nullptr, "Secondary");
    return row_w;
}

} // namespace selvane::app
