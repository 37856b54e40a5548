/*
 * Runs two bulk operations on the loaded files, each behind a modal question and under the shared
 * write guard. Setting a field goes through a detached worker that posts progress and its end to
 * the main thread, where _id3_batch_set_done restores the buttons and frees the guard. Sorting
 * does everything in one call on the main thread: plan, preview, run, list update. ButtonHold
 * remembers button states during a run, while refresh_buttons follows each change of the guard.
 */
#include "editor/field_tools.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/id3_page.h"
#include "editor/logic/batch_set.h"
#include "editor/logic/tag_form.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <thread>
#include <tuple>

namespace selvane::app {

// The field's label is translated into its display name here, whereas the value must arrive
// already in display form.
BatchSetDialog::BatchSetDialog(const QString& label, const QString& shown, int n, QWidget* main_window)
    : ConfirmDialog(QStringLiteral("batchSetDialog"), _(QStringLiteral("batch_set_dialog_title")),
                    _(QStringLiteral("batch_set_confirm_msg"),
                      {{QStringLiteral("field"), batch_field_shown(label)}, {QStringLiteral("n"), n}, {QStringLiteral("val"), shown}}),
                    _(QStringLiteral("batch_set_confirm_btn"), {{QStringLiteral("n"), n}}), main_window)
{
}

AutoSortPreview::AutoSortPreview(const std::vector<SortStep>& plan, SortMode mode, QWidget* main_window)
    : QDialog(main_window)
{
    style_dialog(this, QStringLiteral("autoSortPreview"), _(QStringLiteral("auto_sort_preview_title")));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(20, 16, 20, 16);
    frame->setSpacing(0);

    header_ = text_label(this, auto_sort_preview_header(int(plan.size()), mode), ui_font(16, true), TEXT);
    header_->setTextFormat(Qt::PlainText);
    frame->addWidget(header_, 0, Qt::AlignLeft);

    frame->addSpacing(10);
    listing_ = new QPlainTextEdit(this);
    listing_->setReadOnly(true);
    // Without wrapping, each line of the plan stays on one row and a long path is reached by
    // scrolling sideways.
    listing_->setLineWrapMode(QPlainTextEdit::NoWrap);
    listing_->setFont(mono_font(14));
    listing_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; }").arg(LOG_FG, LOG_BG));
    listing_->setPlainText(auto_sort_preview_text(plan));
    listing_->setMinimumHeight(text_height_for_lines(listing_, 18));
    // The listing has the only stretch in this column, so it takes the extra height when the
    // window grows.
    frame->addWidget(listing_, 1);

    frame->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The buttons only set the dialog's result; _id3_auto_sort reads it and does the sorting.
    execute_ = _btn(
        this, auto_sort_execute_text(mode),
        [this] { accept(); }, QStringLiteral("Primary"));
    cancel_ = _btn(
        this, _(QStringLiteral("btn_cancel")), [this] { reject(); }, QStringLiteral("Secondary"));
    buttons->addWidget(execute_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    frame->addLayout(buttons);

    resize(800, 500);
    centre_over(this, main_window);
}

// Adds to what is already held. The same button must not be held twice before a release: the
// second entry would record it as disabled, and release, going in order, would leave it disabled.
void ButtonHold::hold(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons) {
        if (!b)
            continue;
        held_.append({QPointer<QPushButton>(b), b->isEnabled()});
        b->setEnabled(false);
    }
}

void ButtonHold::release()
{
    // A button destroyed in the meantime has a null QPointer and is skipped.
    for (const auto& [button, enabled] : std::as_const(held_))
        if (button)
            button->setEnabled(enabled);
    held_.clear();
}

FieldTools::FieldTools(AppContext& ctx, Id3Page* form, QObject* parent)
    : QObject(parent), ctx_(ctx), form_(form), door_(std::make_shared<MainThreadDoor>(this))
{
    AppState& s = ctx_.state;
    s._id3_batch_set = [this] { _id3_batch_set(); };
    s._id3_auto_sort = [this] { _id3_auto_sort(); };
    s._write_guard.on_change([this] { refresh_buttons(); });
}

FieldTools::~FieldTools()
{
    // Posts from a batch worker that is still running no longer reach this object after this.
    door_->revoke();
}

// While a writer runs, both buttons are disabled, even with an empty list. With no writer they are
// enabled if files are loaded, and left alone if none are.
void FieldTools::refresh_buttons()
{
    const AppState& s = ctx_.state;
    if (!s._write_guard.busy() && s._id3_list.files().isEmpty())
        return; // the list's own rule keeps them disabled
    for (QPushButton* b : {s._id3_batch_set_btn.data(), s._id3_auto_sort_btn.data()})
        if (b)
            b->setEnabled(!s._write_guard.busy());
}

void FieldTools::_id3_batch_set()
{
    AppState& s = ctx_.state;
    const QStringList files = s._id3_list.files();
    const QString label = s._id3_batch_set_field_var;
    // An unknown field label ends the action silently, so the key looked up next always exists.
    if (files.isEmpty() || !_BATCH_FIELD_KEY().contains(label) || s._write_guard.busy())
        return;
    const QString key = _BATCH_FIELD_KEY().value(label);
    const QString value = batch_set_value(s._id3_batch_set_value_var);
    const QString shown = batch_set_shown(value);
    const int n = int(files.size());
    // A value the field cannot hold is said before the question: asked
    // first, every file would fail with the same reason.
    if (const std::optional<QString> refused = batch_set_refusal(key, value)) {
        ctx_.dialogs.error(ctx_.window, _(QStringLiteral("batch_set_dialog_title")), *refused);
        return;
    }

    BatchSetDialog dialog(label, shown, n, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    // The guard is asked only after acceptance, so a cancelled question leaves nothing to release.
    // From here on, _id3_batch_set_done has to end it.
    if (dialog.result() != QDialog::Accepted || !s._write_guard.begin(QStringLiteral("batch_set")))
        return;
    // The form may be gone by now; its buttons are then passed as null, which hold skips.
    batch_set_hold_.hold({s._id3_batch_set_btn, s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_rename_btn,
                          s._id3_auto_sort_btn, form_ ? form_->lookup_btn : nullptr,
                          form_ ? form_->analyse_btn : nullptr});
    ctx_.output.set_progress(0, n);
    ctx_.output._log_clear();
    ctx_.output.append_now(batch_set_header(label, shown, n));

    // The worker gets copies of the file list, key and value, so changes to the list or the input
    // fields during the run do not affect it.
    std::thread([files, key, value, n, log = ctx_.output.log_sink(), door = door_, this] {
        int ok = 0;
        for (int i = 0; i < n; ++i) {
            // A file that fails is logged and the loop goes on, so one bad file does not stop the
            // rest.
            const BatchSetStep step = batch_set_file(files.at(i), key, value);
            ok += step.ok ? 1 : 0;
            log(step.line);
            // `this` is touched on the main thread only, while the door is open.
            door->post([this, i, n] { ctx_.output.set_progress(i + 1, n); });
        }
        // Every file not counted as ok is a failure: 8 successes among 10 files give a summary of
        // 8 and 2.
        door->post([this, files, summary = batch_set_summary(ok, n - ok)] { _id3_batch_set_done(summary, files); });
    }).detach();
}

void FieldTools::_id3_batch_set_done(const QString& summary, const QStringList& files)
{
    AppState& s = ctx_.state;
    ctx_.output.append_now(summary);
    // The remembered states come back before the guard ends, so that refresh_buttons, run by the
    // guard's change, has the last word on the two tool buttons. They may have been recorded as
    // disabled if the guard's start had already disabled them.
    batch_set_hold_.release();
    s._write_guard.end();
    files_rewritten(s, files);
    reload_form_fields();
}

void FieldTools::reload_form_fields()
{
    if (form_)
        form_->reload_fields();
}

void FieldTools::_id3_auto_sort()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty() || s._write_guard.busy())
        return;
    const QString destination = ctx_.dialogs.pick_folder(ctx_.window, _(QStringLiteral("auto_sort_dst_title")));
    if (destination.isEmpty())
        return;
    // Any setting other than "move" means copying.
    const SortMode mode = s._id3_sort_move_var == QLatin1String("move") ? SortMode::Move : SortMode::Copy;
    // Planned once and used for both the preview and the run, so the steps carried out are the
    // ones the user confirmed.
    const std::vector<SortStep> plan =
        auto_sort_plan(s._id3_list.files(), destination, s._id3_sort_schema_var, s._id3_tags.source());

    AutoSortPreview preview(plan, mode, ctx_.window);
    ctx_.dialogs.run_modal(preview);
    if (preview.result() != QDialog::Accepted || !s._write_guard.begin(QStringLiteral("auto_sort")))
        return;
    // A local hold is enough because the run below blocks until it is done; hold and release
    // happen in the same call.
    ButtonHold hold;
    hold.hold({s._id3_auto_sort_btn, s._id3_batch_set_btn});
    const SortOutcome outcome = run_auto_sort(plan, mode);
    if (mode == SortMode::Move) {
        // Each moved file keeps its place and, when current, stays current
        // (the form then saves to where the file is now); a file that could
        // not be moved is still where it was, and so stays in the list.
        for (const SortStep& step : outcome.placed) {
            s._id3_list.rename(step.source, step.target);
            // After the move the old path no longer names this file, so what the tag cache keeps
            // under it is dropped.
            s._id3_tags.forget(step.source);
        }
    }
    hold.release();
    s._write_guard.end();
    // Cleared only after the run; failures are listed first and the summary closes the log.
    ctx_.output._log_clear();
    ctx_.output.append_now(auto_sort_failure_lines(outcome) + auto_sort_summary(outcome, mode));
    // Copying changes no path in the loaded list, so only a move needs the list and the file
    // information redrawn. Each hook is tested because calling an empty std::function throws.
    if (mode == SortMode::Move) {
        if (s._id3_apply_filter_sort)
            s._id3_apply_filter_sort();
        if (s._info_refresh)
            s._info_refresh();
    }
}

} // namespace selvane::app
