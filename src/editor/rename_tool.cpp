#include "editor/rename_tool.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/id3_page.h"
#include "i18n/catalogue.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace selvane::app {

namespace {

constexpr int kPreviewColumns = 90;
constexpr int kPreviewMaxRows = 14;
const QString kWriter = QStringLiteral("rename");

} // namespace

RenamePreviewDialog::RenamePreviewDialog(const QList<RenamePair>& renames, QWidget* main_window)
    : QDialog(main_window)
{
    const int n = static_cast<int>(renames.size());
    auto [outer, heading] =
        heading_dialog(this, QStringLiteral("renamePreview"), _(QStringLiteral("rename_preview_title")),
                       _(QStringLiteral("rename_preview_header"), {{QStringLiteral("n"), n}}));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("renamePreviewFrame"));
    frame->setStyleSheet(QStringLiteral("#renamePreviewFrame { border: 1px solid %1; background: %2; }").arg(BORDER, SURFACE));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(frame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFont(mono_font(15));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: none; }").arg(SURFACE, TEXT));
    for (const RenamePair& r : renames)
        list_->addItem(rename_preview_line(r));
    // 90 characters wide, one row per rename up to 14.
    const QFontMetrics metrics(list_->font());
    const int rows = std::clamp(n, 1, kPreviewMaxRows);
    const int width = metrics.horizontalAdvance(QString(kPreviewColumns, QLatin1Char('0'))) +
                      list_->verticalScrollBar()->sizeHint().width();
    list_->setMinimumSize(width, list_height_for_rows(list_, rows, width));
    inside->addWidget(list_);
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(20, 0, 20, 0);
    list_row->addWidget(frame);
    outer->addLayout(list_row, 1);
    outer->addSpacing(14);

    std::tie(confirm_, cancel_) = add_confirm_row(
        this, outer, _(QStringLiteral("rename_confirm_btn"), {{QStringLiteral("n"), n}}), QStringLiteral("Amber"));

    adjustSize();
    // Wider for long names, never taller.
    setFixedHeight(height());
    centre_over(this, main_window);
}

RenameTool::RenameTool(AppContext& ctx, Id3Page* form)
    : QObject(form ? static_cast<QObject*>(form) : ctx.window), ctx_(ctx), form_(form)
{
    AppState& s = ctx_.state;
    s._id3_from_filename = [this] { _id3_from_filename(); };
    s._id3_batch_rename = [this] { _id3_batch_rename(); };
    s._id3_batch_rename_undo = [this] { _id3_batch_rename_undo(); };
    s._id3_rename_undo_clear = [this] { _id3_rename_undo_clear(); };
    s._write_guard.on_change([this] { update_buttons(); });
}

void RenameTool::_id3_from_filename()
{
    AppState& s = ctx_.state;
    const std::optional<QString> current = s._id3_list.current();
    if (!current || !form_)
        return;
    if (s._id3_snapshot)
        s._id3_snapshot();
    const TagRecord fields = name_tag_fields(*current);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (QLineEdit* edit = form_->_id3_vars.value(it.key()))
            edit->setText(it.value());
    }
    form_->set_status(_(QStringLiteral("id3_from_filename_done")));
}

void RenameTool::_id3_batch_rename()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty() || s._id3_rename_schema_var.trimmed().isEmpty())
        return;
    if (!s._write_guard.begin(kWriter))
        return;
    const RenamePlan plan = plan_renames(s._id3_list.files(), s._id3_rename_schema_var,
                                         [&s](const QString& path) { return s._id3_tags.tags(path); });
    if (plan.renames.isEmpty()) {
        s._write_guard.end();
        show_tool_status(ctx_.state, form_, _(QStringLiteral("rename_nothing_to_do")));
        return;
    }
    if (!_id3_rename_preview_dialog(plan.renames)) {
        s._write_guard.end();
        return;
    }
    const RenameRun run = run_renames(plan.renames, [this](const QString& line) { ctx_.output.append_now(line); });
    _id3_rename_undo_stack.record(run.done);
    apply_to_list(run.done);
    s._write_guard.end();
    show_tool_status(ctx_.state, form_,
                     rename_status(static_cast<int>(run.done.size()), run.skipped, _id3_rename_undo_stack.steps()));
}

bool RenameTool::_id3_rename_preview_dialog(const QList<RenamePair>& renames)
{
    RenamePreviewDialog dialog(renames, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    return dialog.result() == QDialog::Accepted;
}

void RenameTool::_id3_batch_rename_undo()
{
    AppState& s = ctx_.state;
    if (_id3_rename_undo_stack.empty() || !s._write_guard.begin(kWriter))
        return;
    // The step is used up whatever becomes of its renames.
    const RenameRun run =
        run_renames(_id3_rename_undo_stack.take_newest(), [this](const QString& line) { ctx_.output.append_now(line); });
    apply_to_list(run.done);
    s._write_guard.end();
    show_tool_status(
        ctx_.state, form_,
        rename_undo_status(static_cast<int>(run.done.size()), run.skipped, _id3_rename_undo_stack.steps()));
}

void RenameTool::_id3_rename_undo_clear()
{
    _id3_rename_undo_stack.clear();
    if (ctx_.state._id3_rename_undo_btn)
        ctx_.state._id3_rename_undo_btn->setEnabled(false);
}

void RenameTool::apply_to_list(const QList<RenamePair>& done)
{
    AppState& s = ctx_.state;
    for (const RenamePair& r : done) {
        s._id3_list.rename(r.from, r.to);
        s._id3_tags.forget(r.from);
    }
    // The rebuild starts without a current file; the one before it, at its
    // new path now, becomes current again and the form shows it, so its
    // highlighted row is not left with an empty form.
    const LoadedList kept = s._id3_list;
    if (s._id3_populate_list)
        s._id3_populate_list();
    if (!kept.current())
        return;
    s._id3_list = kept;
    if (s._id3_apply_filter_sort)
        s._id3_apply_filter_sort();
    if (s._id3_on_select)
        s._id3_on_select();
}

void RenameTool::update_buttons()
{
    const AppState& s = ctx_.state;
    const bool free = !s._write_guard.busy();
    if (s._id3_rename_btn)
        s._id3_rename_btn->setEnabled(free && !s._id3_list.files().isEmpty());
    if (s._id3_rename_undo_btn)
        s._id3_rename_undo_btn->setEnabled(free && !_id3_rename_undo_stack.empty());
}

} // namespace selvane::app
