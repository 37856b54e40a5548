#include "editor/file_panel.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/loudness.h"
#include "i18n/catalogue.h"
#include "index/index_refresh.h"
#include "tabs/logic/file_info.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>

namespace selvane::app {

namespace {

void set_colour(QLabel* label, const QString& colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
}

// A label that takes the width its layout gives and wraps inside it, so a
// long text never widens the fixed-width panel. A path too long for one line
// breaks anywhere; QLabel then measures fewer lines than it draws, so this
// one measures and draws the same layout.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QMargins m = contentsMargins();
        QTextLayout layout(text(), font());
        return lay_out(layout, w - m.left() - m.right()) + m.top() + m.bottom();
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QTextLayout layout(text(), font());
        lay_out(layout, contentsRect().width());
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        layout.draw(&p, contentsRect().topLeft());
    }

private:
    // Lines at word boundaries, or anywhere in a word wider than the line;
    // the height they take.
    static int lay_out(QTextLayout& layout, int width)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(y));
    }
};

QLabel* wrap_label(QWidget* parent, int size, const char* colour)
{
    QLabel* l = new WrapLabel(parent);
    l->setFont(ui_font(size));
    set_colour(l, QString::fromLatin1(colour));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Whether each button's text fits `width` at the button's own font.
bool fit_side_by_side(const QList<QPushButton*>& buttons, int width)
{
    return std::all_of(buttons.cbegin(), buttons.cend(), [width](QPushButton* b) {
        b->ensurePolished();
        return b->sizeHint().width() <= width;
    });
}

} // namespace

std::atomic<int> FilePanel::live_reads_{0};

FilePanel::FilePanel(QWidget* panel, AppContext& ctx)
    : QObject(panel), ctx_(ctx), door_(std::make_shared<MainThreadDoor>(this))
{
    build(panel);
    AppState& s = ctx_.state;
    s._id3_populate_list = [this] { _id3_populate_list(); };
    s._id3_apply_filter_sort = [this] { _id3_apply_filter_sort(); };
    s._id3_colorize_list = [this] { _id3_colorize_list(); };
    s._id3_update_stats = [this] { _id3_update_stats(); };
}

FilePanel::~FilePanel()
{
    door_->revoke();
}

void FilePanel::build(QWidget* panel)
{
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(panel->objectName(), CARD));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    QLabel* heading = text_label(panel, _(QStringLiteral("id3_section_files")), ui_font(17, true), TEXT);
    heading->setContentsMargins(14, 10, 14, 10);
    col->addWidget(heading);
    col->addWidget(colour_block(panel, BORDER, -1, 1));

    auto* source = new QVBoxLayout;
    source->setContentsMargins(10, 8, 10, 8);
    source->setSpacing(6);
    src_lbl = wrap_label(panel, 13, MUTED);
    src_lbl->setText(_(QStringLiteral("id3_src_no_files")));
    source->addWidget(src_lbl);
    pick_folder_btn = _sbtn(panel, _(QStringLiteral("id3_btn_pick_folder")), [this] { _id3_pick_folder_action(); });
    pick_files_btn = _sbtn(panel, _(QStringLiteral("id3_btn_pick_files")), [this] { _id3_pick_files_action(); });
    // Equal halves side by side where both texts fit; otherwise one above
    // the other across the panel, never in a smaller font.
    constexpr int kGap = 4;
    const bool side_by_side =
        fit_side_by_side({pick_folder_btn, pick_files_btn}, (panel->width() - 2 * 10 - kGap) / 2);
    QBoxLayout* buttons = side_by_side ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(kGap);
    for (QPushButton* b : {pick_folder_btn, pick_files_btn}) {
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    source->addLayout(buttons);
    col->addLayout(source);
    col->addSpacing(6);
    col->addWidget(colour_block(panel, BORDER, -1, 1));

    auto* filter_row = new QHBoxLayout;
    filter_row->setContentsMargins(8, 5, 8, 5);
    filter_row->setSpacing(4);
    filter_edit = new QLineEdit(panel);
    filter_edit->setFont(ui_font(13));
    filter_edit->setText(ctx_.state._id3_list.filter());
    filter_row->addWidget(filter_edit, 1);
    sort_combo = new QComboBox(panel);
    sort_combo->setFont(ui_font(13));
    sort_combo->addItems(sort_option_texts());
    sort_combo->setMinimumContentsLength(10);
    sort_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sort_combo->setCurrentIndex(static_cast<int>(ctx_.state._id3_list.sort()));
    ctx_.state._id3_sort_var = sort_combo->currentText();
    filter_row->addWidget(sort_combo);
    col->addLayout(filter_row);

    auto* list_box = new QVBoxLayout;
    list_box->setContentsMargins(2, 2, 2, 2);
    _id3_listbox = new QListWidget(panel);
    _id3_listbox->setFont(ui_font(14));
    _id3_listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    _id3_listbox->setFrameShape(QFrame::NoFrame);
    _id3_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _id3_listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _id3_listbox->setUniformItemSizes(true);
    _id3_listbox->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: none; "
                                               "selection-background-color: %3; selection-color: #FFFFFF; }")
                                    .arg(SURFACE, TEXT, SEL_BG));
    _id3_listbox->installEventFilter(this);
    list_box->addWidget(_id3_listbox);
    col->addLayout(list_box, 1);

    stats_lbl = wrap_label(panel, 13, MUTED);
    stats_lbl->setContentsMargins(10, 4, 10, 4);
    col->addWidget(stats_lbl);

    auto* legend_box = new QVBoxLayout;
    legend_box->setContentsMargins(10, 0, 10, 6);
    legend_box->setSpacing(0);
    const std::pair<const char*, RowColour> rows[] = {
        {"list_color_ok", RowColour::Complete},
        {"list_color_partial", RowColour::Partial},
        {"list_color_missing", RowColour::Missing},
    };
    for (const auto& [key, colour] : rows) {
        QLabel* l = text_label(panel, _(QString::fromLatin1(key)), ui_font(12), TEXT);
        set_colour(l, row_colour_name(colour));
        legend_box->addWidget(l);
        legend << l;
    }
    col->addLayout(legend_box);

    connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        ctx_.state._id3_list.set_filter(text);
        _id3_apply_filter_sort();
    });
    connect(sort_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        ctx_.state._id3_list.set_sort(static_cast<SortOption>(index));
        ctx_.state._id3_sort_var = sort_combo->currentText();
        _id3_apply_filter_sort();
    });
    connect(_id3_listbox, &QListWidget::itemSelectionChanged, this, &FilePanel::selection_changed);
    connect(_id3_listbox, &QListWidget::clicked, this, &FilePanel::row_clicked);
}

void FilePanel::_id3_pick_folder_action()
{
    const QString dir = ctx_.dialogs.pick_folder(ctx_.window, _(QStringLiteral("id3_pick_folder_title")));
    if (dir.isEmpty())
        return;
    QStringList skipped;
    load(scan_id3_folder(dir, platform_name_case(), &skipped));
    // No path can reach a file whose name is not valid UTF-8: it is named in
    // the log, never left out in silence.
    for (const QString& shown : std::as_const(skipped))
        ctx_.output.append_now(_(QStringLiteral("cli_name_not_utf8"), {{QStringLiteral("path"), shown}}));
}

void FilePanel::_id3_pick_files_action()
{
    QStringList patterns;
    for (const QString& ext : AUDIO_EXTS())
        patterns << QStringLiteral("*.") + ext;
    const QList<FileFilter> filters{
        {_(QStringLiteral("id3_pick_files_type")), patterns.join(QLatin1Char(' '))},
        {_(QStringLiteral("id3_pick_all_type")), QStringLiteral("*.*")},
    };
    const QStringList chosen = ctx_.dialogs.open_files(ctx_.window, _(QStringLiteral("id3_pick_files_title")), filters);
    if (chosen.isEmpty())
        return;
    load(chosen);
}

void FilePanel::_id3_load_files(QStringList files)
{
    load(std::move(files));
}

void FilePanel::load(QStringList files)
{
    ctx_.state._id3_list.replace(std::move(files));
    // Renaming's undo steps name files of the list that is being replaced.
    if (ctx_.state._id3_rename_undo_clear)
        ctx_.state._id3_rename_undo_clear();
    _id3_refresh_src();
    _id3_populate_list();
}

void FilePanel::_id3_refresh_src()
{
    const SourceSummary summary = source_summary(ctx_.state._id3_list.files());
    src_lbl->setText(summary.text);
    set_colour(src_lbl, QString::fromLatin1(summary.found ? TEXT : ACCENT));
}

void FilePanel::_id3_populate_list()
{
    if (!_id3_listbox)
        return;
    AppState& s = ctx_.state;
    s._id3_durations.clear();
    // What the library index holds is listed at once; the files it does not
    // hold fresh are read side by side on a worker (without the index, all of
    // them here, before the list asks).
    const TagCache::KeptFirst kept = s._id3_tags.prefetch_kept(s._id3_list.files());
    s._id3_durations.seed(kept.durations);
    reading_load_ = kept.load;
    s._id3_unread = kept.unread.size();
    unknown_ = kept.unknown;
    _id3_apply_filter_sort();
    if (s._id3_clear_editor)
        s._id3_clear_editor();
    // Whatever the form does, the rebuilt list starts with no current file.
    s._id3_list.clear_current();
    const qsizetype count = s._id3_list.files().size();
    for (const QPointer<QPushButton>& b : s._id3_collection_btns) {
        if (b)
            b->setEnabled(count > 0);
    }
    s._batch_status_var = batch_status_text(count);
    if (s._batch_update_status)
        s._batch_update_status();
    if (s._info_refresh)
        s._info_refresh();
    // The statistics line was set by the filter-and-sort step above, over the
    // same files and tags: no second look at every file.
    if (!kept.unread.isEmpty())
        read_unread(kept.unread);
}

void FilePanel::read_unread(const QStringList& unread)
{
    ++live_reads_;
    // File Info's cells as well: it lists the same files.
    IndexReaders readers = default_index_readers();
    readers.audio = info_audio_cells;
    std::thread([unread, readers, load = reading_load_, door = door_, this] {
        const QHash<QString, IndexedFile> read = TagCache::read_through_index(unread, readers);
        // `this` is touched on the main thread only, while the door is open.
        door->post([this, load, read] { unread_read(load, read); });
        --live_reads_;
    }).detach();
}

void FilePanel::unread_read(quint64 load, const QHash<QString, IndexedFile>& read)
{
    AppState& s = ctx_.state;
    // Entries are checked against the disk when used, so what a replaced
    // load read is still worth keeping; only its list is gone.
    const QHash<QString, QString> durations = s._id3_tags.adopt(read, load);
    if (load != reading_load_)
        return;
    s._id3_durations.seed(durations);
    s._id3_unread = 0;
    unknown_.clear();
    // The same rows again: the list keeps where the user scrolled to.
    _id3_apply_filter_sort();
    if (s._info_refresh)
        s._info_refresh();
}

void FilePanel::_id3_apply_filter_sort()
{
    if (!_id3_listbox)
        return;
    sync_controls();
    AppState& s = ctx_.state;
    // One view for the whole rebuild: filter, sort, colours and statistics
    // look at each file once.
    const TagCache::RebuildView view = s._id3_tags.rebuild_view();
    s._id3_list.apply_filter_sort(view.tags, view.search);
    const QStringList& shown = s._id3_list.shown();
    s._id3_durations.prefetch(shown);
    QStringList rows;
    rows.reserve(shown.size());
    for (const QString& path : shown)
        rows << row_text(path, s._id3_durations.duration(path));
    {
        // Emptying the list is no choice of the user's.
        const QSignalBlocker block(_id3_listbox);
        _id3_listbox->clear();
        _id3_listbox->addItems(rows);
    }
    colorize(view.tags);
    update_stats(view.tags);
    select_current_row();
}

void FilePanel::_id3_colorize_list()
{
    // The colours and the statistics count the same tags: after a writer
    // both change together.
    const TagSource tags = ctx_.state._id3_tags.rebuild_source();
    colorize(tags);
    update_stats(tags);
}

void FilePanel::_id3_update_stats()
{
    update_stats(ctx_.state._id3_tags.rebuild_source());
}

void FilePanel::colorize(const TagSource& tags)
{
    if (!_id3_listbox)
        return;
    const QStringList& shown = ctx_.state._id3_list.shown();
    const int rows = std::min(_id3_listbox->count(), static_cast<int>(shown.size()));
    for (int i = 0; i < rows; ++i) {
        const QString& path = shown.at(i);
        _id3_listbox->item(i)->setForeground(
            QColor(unknown_.contains(path) ? QString::fromLatin1(MUTED) : row_colour_name(row_colour(tags(path)))));
    }
}

void FilePanel::update_stats(const TagSource& tags)
{
    // Counts over records not read yet would be wrong.
    const QStringList& files = ctx_.state._id3_list.files();
    const qsizetype unread = ctx_.state._id3_unread;
    stats_lbl->setText(unread > 0 ? _(QStringLiteral("stats_reading"),
                                      {{QStringLiteral("n"), files.size()}, {QStringLiteral("changed"), unread}})
                                  : stats_text(files, tags));
}

void FilePanel::sync_controls()
{
    const LoadedList& list = ctx_.state._id3_list;
    const int index = static_cast<int>(list.sort());
    if (sort_combo->currentIndex() != index) {
        const QSignalBlocker block(sort_combo);
        sort_combo->setCurrentIndex(index);
    }
    ctx_.state._id3_sort_var = sort_combo->currentText();
    if (filter_edit->text() != list.filter()) {
        const QSignalBlocker block(filter_edit);
        filter_edit->setText(list.filter());
    }
}

void FilePanel::select_current_row()
{
    const int row = ctx_.state._id3_list.current_row();
    if (row < 0)
        return;
    {
        // Showing the current file again must not reload the form: its
        // unsaved edits stay.
        const QSignalBlocker block(_id3_listbox);
        _id3_listbox->setCurrentRow(row);
    }
    _id3_listbox->scrollToItem(_id3_listbox->item(row));
}

void FilePanel::choose(int row)
{
    if (!ctx_.state._id3_list.choose_row(row))
        return;
    if (ctx_.state._id3_on_select)
        ctx_.state._id3_on_select();
}

void FilePanel::selection_changed()
{
    const QList<QListWidgetItem*> selected = _id3_listbox->selectedItems();
    if (!selected.isEmpty())
        choose(_id3_listbox->row(selected.first()));
}

void FilePanel::row_clicked(const QModelIndex& index)
{
    // A click on the row a rebuild left highlighted changes no selection,
    // yet the user chose that file.
    const int row = index.row();
    const QListWidgetItem* item = _id3_listbox->item(row);
    if (item && item->isSelected() && ctx_.state._id3_list.current_row() != row)
        choose(row);
}

bool FilePanel::_id3_on_key_nav(bool up)
{
    const QList<QListWidgetItem*> selected = _id3_listbox->selectedItems();
    const int from = selected.isEmpty() ? -1 : _id3_listbox->row(selected.first());
    const int row = nav_target(_id3_listbox->count(), from, _id3_listbox->currentRow(), up);
    if (row < 0)
        return true;
    {
        // The form is loaded below, once, also when the row stays the same.
        const QSignalBlocker block(_id3_listbox);
        _id3_listbox->setCurrentRow(row);
    }
    _id3_listbox->scrollToItem(_id3_listbox->item(row));
    choose(row);
    return true;
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _id3_listbox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            return _id3_on_key_nav(key == Qt::Key_Up);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace selvane::app
