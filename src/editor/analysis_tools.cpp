#include "editor/analysis_tools.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/job_runner.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/tools.h"
#include "editor/id3_page.h"
#include "editor/logic/analyse_all.h"
#include "editor/logic/replaygain.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace selvane::app {

namespace {

// Buttons whose tools write, rename or move the loaded files.
bool is_writer(const AppState& s, const QPushButton* b)
{
    for (const QPointer<QPushButton>& w :
         {s._id3_tag_all_btn, s._id3_cover_all_btn, s._id3_analyse_all_btn, s._id3_rg_btn, s._id3_rename_btn,
          s._id3_rename_undo_btn, s._id3_batch_set_btn, s._id3_genre_norm_btn, s._id3_auto_sort_btn})
        if (w == b)
            return true;
    return false;
}

void disable(const QList<QPointer<QPushButton>>& group)
{
    for (const QPointer<QPushButton>& b : group)
        if (b)
            b->setEnabled(false);
}

} // namespace

AnalysisTools::AnalysisTools(AppContext& ctx, Id3Page* form) : QObject(ctx.window), ctx_(ctx), form_(form)
{
    AppState& s = ctx_.state;
    s._id3_analyse_all = [this] { _id3_analyse_all(); };
    s._id3_calc_replaygain = [this] { _id3_calc_replaygain(); };
    s._id3_lufs_compare = [this] { _id3_lufs_compare(); };
}

bool AnalysisTools::may_start(bool writes, const QString& owner)
{
    AppState& s = ctx_.state;
    // One job at a time owns the shared log and progress bar.
    if (s._id3_list.files().isEmpty() || s._running)
        return false;
    return !writes || s._write_guard.begin(owner);
}

void AnalysisTools::restore(const Group& group) const
{
    const AppState& s = ctx_.state;
    const bool files = !s._id3_list.files().isEmpty();
    for (const QPointer<QPushButton>& b : group)
        if (b)
            b->setEnabled(files && !(s._write_guard.busy() && is_writer(s, b)));
}

void AnalysisTools::refresh_written(const QStringList& written) const
{
    files_rewritten(ctx_.state, written);
}

void AnalysisTools::_id3_analyse_all()
{
    if (!may_start(true, QStringLiteral("analyse_all")))
        return;
    AppState& s = ctx_.state;
    disable({s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_rename_btn, s._id3_batch_set_btn});
    if (form_) {
        // The save button is held back by the write guard.
        lookup_was_enabled_ = form_->lookup_btn && form_->lookup_btn->isEnabled();
        fingerprint_was_enabled_ = form_->fingerprint_btn && form_->fingerprint_btn->isEnabled();
        for (QPushButton* b : {form_->analyse_btn, form_->lookup_btn, form_->fingerprint_btn})
            if (b)
                b->setEnabled(false);
    }
    const QStringList files = s._id3_list.files();
    const auto tally = std::make_shared<WriteTally>();
    connect(
        &ctx_.jobs, &JobRunner::finished, this,
        [this, tally] {
            refresh_written(tally->written());
            _id3_analyse_all_done();
        },
        Qt::SingleShotConnection);
    ctx_.jobs._run(files, analyse_all_operation(tally, analysis_prefs()),
                   _(QStringLiteral("log_bpm_header"), {{QStringLiteral("n"), files.size()}}),
                   std::function<QString(int)>([tally](int) { return analyse_all_summary(*tally); }));
}

void AnalysisTools::_id3_analyse_all_done()
{
    AppState& s = ctx_.state;
    s._write_guard.end();
    restore({s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_rename_btn, s._id3_batch_set_btn,
             s._id3_auto_sort_btn, s._id3_cover_all_btn, s._id3_rg_btn, s._id3_lufs_compare_btn, s._id3_camelot_btn,
             s._id3_harmonic_sort_btn, s._id3_dupes_btn, s._id3_genre_norm_btn});
    const std::optional<QString> current = s._id3_list.current();
    if (!form_ || !current)
        return;
    // The form shows what the files now hold; its cover stays as it is.
    form_->reload_fields();
    if (form_->analyse_btn)
        form_->analyse_btn->setEnabled(true);
    if (form_->lookup_btn)
        form_->lookup_btn->setEnabled(lookup_was_enabled_);
    if (form_->fingerprint_btn)
        form_->fingerprint_btn->setEnabled(fingerprint_was_enabled_);
}

void AnalysisTools::_id3_calc_replaygain()
{
    if (!may_start(true, QStringLiteral("replaygain")))
        return;
    AppState& s = ctx_.state;
    const Group group{s._id3_rg_btn, s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_cover_all_btn,
                      s._id3_lufs_compare_btn};
    disable(group);
    const QStringList files = s._id3_list.files();
    const auto tally = std::make_shared<WriteTally>();
    connect(
        &ctx_.jobs, &JobRunner::finished, this,
        [this, tally, group] {
            ctx_.state._write_guard.end();
            restore(group);
            refresh_written(tally->written());
        },
        Qt::SingleShotConnection);
    ctx_.jobs._run(files, replaygain_operation(tally, FFMPEG()),
                   _(QStringLiteral("log_rg_header"), {{QStringLiteral("n"), files.size()}}),
                   std::function<QString(int)>([tally](int) { return replaygain_summary(*tally); }));
}

void AnalysisTools::_id3_lufs_compare()
{
    if (!may_start(false, QString()))
        return;
    AppState& s = ctx_.state;
    const Group group{s._id3_lufs_compare_btn, s._id3_tag_all_btn, s._id3_rg_btn, s._id3_cover_all_btn};
    disable(group);
    const QStringList files = s._id3_list.files();
    // Filled by the job's workers only; read here once they have all ended.
    const auto results = std::make_shared<CompareResults>();
    connect(
        &ctx_.jobs, &JobRunner::finished, this,
        [this, files, results, group] {
            restore(group);
            _id3_show_lufs_compare(compare_rows(files, *results));
        },
        Qt::SingleShotConnection);
    ctx_.jobs._run(files, compare_operation(results), _(QStringLiteral("log_lufs_compare_header")), QString());
}

void AnalysisTools::_id3_show_lufs_compare(const std::vector<CompareRow>& rows)
{
    LufsCompareDialog dialog(rows, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
}

const char* compare_tone_colour(RowTone tone)
{
    switch (tone) {
    case RowTone::Ok:
        return COMPARE_OK_COLOUR;
    case RowTone::Quiet:
        return ACCENT3;
    case RowTone::Loud:
        return ACCENT;
    case RowTone::None:
        break;
    }
    return nullptr;
}

LufsCompareDialog::LufsCompareDialog(const std::vector<CompareRow>& rows, QWidget* main_window) : QDialog(main_window)
{
    constexpr int kWidth = 900;
    constexpr int kHeight = 560;
    static_assert(kPadding == 20);
    setWindowTitle(_(QStringLiteral("lufs_compare_title")));
    setModal(true);
    setObjectName(QStringLiteral("lufsCompareDialog"));
    setStyleSheet(QStringLiteral("#lufsCompareDialog { background: %1; }").arg(BG));
    resize(kWidth, kHeight);
    centre_over(this, main_window);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(kPadding, 16, kPadding, 16);
    col->setSpacing(0);
    col->addWidget(text_label(this, _(QStringLiteral("lufs_compare_title")), ui_font(16, true), TEXT));
    col->addSpacing(10);

    table = new QTreeWidget(this);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setUniformRowHeights(true);
    table->setSortingEnabled(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QStringList headings{_(QStringLiteral("lufs_col_filename")), _(QStringLiteral("lufs_col_actual"))};
    widths_ = {{220, 120}, {80, 60}}; // designed, least
    for (const Platform& p : PLATFORMS) {
        headings << platform_heading(p);
        widths_.append({100, 70});
    }
    headings_ = headings;
    table->setHeaderLabels(headings);
    QHeaderView* header = table->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < widths_.size(); ++c) {
        table->headerItem()->setToolTip(c, headings.at(c));
        if (c > 0)
            table->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    // Each column has its own least width; the header knows only one.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int c, int, int size) {
        if (c < widths_.size() && size < widths_[c].second)
            header->resizeSection(c, widths_[c].second);
        else
            show_heading(c);
    });
    for (const CompareRow& row : rows) {
        auto* item = new QTreeWidgetItem(table, QStringList{row.name, row.loudness_text} + row.cells);
        for (int c = 1; c < headings.size(); ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        if (const char* colour = compare_tone_colour(row.tone))
            for (int c = 0; c < headings.size(); ++c)
                item->setForeground(c, QColor(QString::fromLatin1(colour)));
    }
    col->addWidget(table, 1);
    col->addSpacing(8);

    auto* legend_row = new QHBoxLayout;
    legend_row->setSpacing(16);
    const std::pair<const char*, const char*> entries[] = {
        {"lufs_legend_ok", COMPARE_OK_COLOUR}, {"lufs_legend_quiet", ACCENT3}, {"lufs_legend_loud", ACCENT}};
    for (const auto& [key, colour] : entries) {
        QLabel* l = text_label(this, _(QString::fromLatin1(key)), ui_font(14), colour);
        legend << l;
        legend_row->addWidget(l);
    }
    legend_row->addStretch(1);
    col->addLayout(legend_row);
    col->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    close_btn = _sbtn(this, _(QStringLiteral("btn_close")), [this] { accept(); });
    buttons->addWidget(close_btn);
    buttons->addStretch(1);
    col->addLayout(buttons);
    fit_columns();
}

int LufsCompareDialog::table_room() const
{
    // The table's width is the dialog's less its padding, known before the
    // layout has placed anything.
    return width() - 2 * kPadding - 2 * table->frameWidth() - table->verticalScrollBar()->sizeHint().width();
}

void LufsCompareDialog::fit_columns()
{
    if (!table)
        return;
    const QList<int> fitted = fit_column_widths(widths_, table_room());
    for (int c = 0; c < fitted.size(); ++c) {
        table->setColumnWidth(c, fitted.at(c));
        show_heading(c);
    }
}

void LufsCompareDialog::show_heading(int column)
{
    if (column >= headings_.size())
        return;
    // "SoundCloud (-8)" breaks before its target, "Current LUFS" before its
    // unit, rather than being cut; a line still too long for its column ends
    // in "…" (the tooltip holds the whole heading).
    const QFontMetrics fm(table->header()->font());
    const int room = table->columnWidth(column) - kHeadingPadding;
    QString full = headings_.at(column);
    const qsizetype blank = full.lastIndexOf(QLatin1Char(' '));
    if (fm.horizontalAdvance(full) > room && column >= 1 && blank > 0)
        full[blank] = QLatin1Char('\n');
    QStringList lines = full.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = fm.elidedText(line, Qt::ElideRight, room);
    table->headerItem()->setText(column, lines.join(QLatin1Char('\n')));
}

void LufsCompareDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fit_columns();
}

} // namespace selvane::app
