// The tag form's operations: choosing and clearing, the cover, saving through
// the difference dialog, undo, the tag clipboard and the single-file analysis.
#include "app/app_state.h"
#include "app/dialogs.h"
#include "audio/analysis_prefs.h"
#include "core/file_meta.h"
#include "editor/cover_view.h"
#include "editor/diff_dialog.h"
#include "editor/id3_page.h"
#include "editor/logic/player.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"
#include "tags/tag_record.h"

#include <QFile>
#include <QFileInfo>

#include <thread>

namespace selvane::app {

FormState Id3Page::form_state() const
{
    FormState s;
    for (const QString& key : ID3_FIELDS())
        s.fields.insert(key, _id3_vars.value(key)->text());
    s.cover = cover->pending();
    return s;
}

void Id3Page::set_form(const FormState& state)
{
    for (const QString& key : ID3_FIELDS())
        _id3_vars.value(key)->setText(state.fields.value(key));
    _id3_show_cover(state.cover);
}

void Id3Page::reload_fields()
{
    const std::optional<QString>& current = ctx_.state._id3_list.current();
    if (!current)
        return;
    _id3_shown = file_state(*current);
    FormState shown = form_state();
    shown.fields = _id3_shown.fields;
    set_form(shown);
}

void Id3Page::reload_fields_and_cover()
{
    const std::optional<QString>& current = ctx_.state._id3_list.current();
    if (!current)
        return;
    _id3_shown = file_state(*current);
    _id3_cover_original = _id3_shown.cover;
    set_form(_id3_shown);
}

void Id3Page::pick_up_disk_changes()
{
    const std::optional<QString>& current = ctx_.state._id3_list.current();
    if (!current)
        return;
    const FormState now = file_state(*current);
    if (now == _id3_shown || form_state() != _id3_shown)
        return;
    _id3_shown = now;
    _id3_cover_original = now.cover;
    set_form(now);
    set_status(_(QStringLiteral("id3_reloaded_from_disk")));
}

void Id3Page::set_status(const QString& text)
{
    ctx_.state._id3_status_var = text;
    status_lbl->setText(text);
}

void show_tool_status(AppState& s, Id3Page* form, const QString& text)
{
    if (form)
        form->set_status(text);
    else
        s._id3_status_var = text;
    s._batch_status_var = text;
    if (s._batch_update_status)
        s._batch_update_status();
}

void Id3Page::set_lookup_status(const QString& text)
{
    ctx_.state._id3_lookup_status = text;
    lookup_status_lbl->setText(text);
}

void Id3Page::enable_form_buttons(bool file)
{
    analysing_ = false;
    for (QPushButton* b : {analyse_btn, copy_btn, lookup_btn, fingerprint_btn})
        b->setEnabled(file);
    // Tools that are not there yet leave their buttons disabled.
    from_fn_btn->setEnabled(file && bool(ctx_.state._id3_from_filename));
    undo_btn->setEnabled(file && !_id3_undo_stack.empty());
    paste_btn->setEnabled(file && _id3_clipboard.has_entry());
    update_save_button();
}

void Id3Page::update_save_button()
{
    // Another writer of the loaded files holds the save back until it ends.
    save_btn->setEnabled(ctx_.state._id3_list.current() && !analysing_ && !ctx_.state._write_guard.busy());
}

void Id3Page::_id3_on_select()
{
    const std::optional<QString>& current = ctx_.state._id3_list.current();
    if (!current)
        return;
    const QString path = *current;
    ++form_token_;
    set_status(QString());
    set_lookup_status(QString());
    _id3_undo_stack.clear();

    // Straight from the file: the form shows what is on disk now.
    _id3_shown = file_state(path);
    _id3_cover_original = _id3_shown.cover;
    set_form(_id3_shown);
    enable_form_buttons(true);
    if (player_->available())
        player_->load(path);
}

void Id3Page::_id3_clear_editor()
{
    ++form_token_;
    player_->clear();
    for (QLineEdit* e : std::as_const(_id3_vars))
        e->clear();
    set_status(QString());
    set_lookup_status(QString());
    _id3_cover_original.reset();
    _id3_shown = {};
    _id3_show_cover(std::nullopt);
    ctx_.state._id3_list.clear_current();
    enable_form_buttons(false);
}

void Id3Page::_id3_show_cover(const std::optional<QByteArray>& bytes)
{
    cover->show_cover(bytes);
}

void Id3Page::_id3_pick_cover()
{
    const QStringList chosen =
        ctx_.dialogs.open_files(ctx_.window, _(QStringLiteral("id3_cover_pick_title")),
                                {{_(QStringLiteral("id3_cover_pick_type")), QStringLiteral("*.jpg *.jpeg *.png")},
                                 {_(QStringLiteral("id3_pick_all_type")), QStringLiteral("*.*")}});
    if (chosen.isEmpty())
        return;
    QFile f(chosen.first());
    if (!f.open(QIODevice::ReadOnly)) {
        set_status(QStringLiteral("✗ ") + file_error(chosen.first(), f.errorString()));
        return;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        set_status(QStringLiteral("✗ ") + file_error(chosen.first(), f.errorString()));
        return;
    }
    _id3_show_cover(bytes);
}

void Id3Page::_id3_remove_cover()
{
    _id3_show_cover(std::nullopt);
}

void Id3Page::_id3_save()
{
    const std::optional<QString> current = ctx_.state._id3_list.current();
    if (!current || !ctx_.state._write_guard.begin(QStringLiteral("save")))
        return;
    const SaveOutcome out = save_form(
        *current, form_state(), _id3_shown,
        [this](const auto& rows) { return _id3_diff_dialog(ctx_.dialogs, ctx_.window, rows); },
        [&](const std::vector<DiffRow>& changes) { return ask_changed_on_disk(*current, changes); });
    ctx_.state._write_guard.end();
    if (out.kind == SaveOutcome::Cancelled)
        return;
    if (out.kind == SaveOutcome::Reloaded) {
        // The user's edits over the file's new values, to look at and save.
        _id3_snapshot();
        _id3_shown = out.file_now;
        _id3_cover_original = out.file_now.cover;
        set_form(out.reloaded);
        set_status(out.status);
        ctx_.state._id3_tags.forget(*current);
        if (ctx_.state._id3_colorize_list)
            ctx_.state._id3_colorize_list();
        return;
    }
    set_status(out.status);
    if (out.kind != SaveOutcome::Saved)
        return;
    _id3_cover_original = out.written_cover;
    _id3_shown = file_state(*current);
    // The fields show the values as stored: "4,0" becomes "4", "17.05.2019"
    // becomes "2019-05-17".
    for (auto it = out.written_values.cbegin(); it != out.written_values.cend(); ++it) {
        if (QLineEdit* field = _id3_vars.value(it.key()); field && field->text() != it.value())
            field->setText(it.value());
    }
    ctx_.state._id3_tags.forget(*current);
    if (ctx_.state._info_refresh)
        ctx_.state._info_refresh();
    if (ctx_.state._id3_colorize_list)
        ctx_.state._id3_colorize_list();
}

ChangedOnDisk Id3Page::ask_changed_on_disk(const QString& path, const std::vector<DiffRow>& changes)
{
    QStringList lines;
    for (const DiffRow& row : changes)
        lines << QStringLiteral("%1: %2 → %3").arg(row.label, row.before, row.after);
    const int choice = ctx_.dialogs.ask_choice(
        ctx_.window, _(QStringLiteral("id3_changed_on_disk_title")),
        _(QStringLiteral("id3_changed_on_disk_text"),
          {{QStringLiteral("file"), QFileInfo(path).fileName()}, {QStringLiteral("changes"), lines.join('\n')}}),
        {_(QStringLiteral("id3_changed_reload")), _(QStringLiteral("id3_changed_overwrite"))});
    return choice == 0 ? ChangedOnDisk::Reload : choice == 1 ? ChangedOnDisk::Overwrite : ChangedOnDisk::Cancel;
}

void Id3Page::_id3_snapshot()
{
    _id3_undo_stack.push(form_state());
    undo_btn->setEnabled(true);
}

void Id3Page::_id3_undo()
{
    if (!ctx_.state._id3_list.current())
        return;
    FormState previous;
    if (!_id3_undo_stack.pop(previous))
        return;
    set_form(previous);
    undo_btn->setEnabled(!_id3_undo_stack.empty());
    set_status(_(QStringLiteral("id3_undo_done")));
}

void Id3Page::_id3_copy_tags()
{
    if (!ctx_.state._id3_list.current())
        return;
    _id3_clipboard.copy(form_state());
    paste_btn->setEnabled(true);
    set_status(_(QStringLiteral("id3_copy_done")));
}

void Id3Page::_id3_paste_tags()
{
    if (!ctx_.state._id3_list.current())
        return;
    const std::optional<FormState> pasted = _id3_clipboard.paste(form_state(), _id3_undo_stack);
    if (!pasted)
        return;
    undo_btn->setEnabled(true);
    set_form(*pasted);
    set_status(_(QStringLiteral("id3_paste_done")));
}

void Id3Page::_id3_analyse()
{
    const std::optional<QString> current = ctx_.state._id3_list.current();
    if (!current)
        return;
    _id3_snapshot();
    analysing_ = true;
    for (QPushButton* b : {analyse_btn, save_btn, lookup_btn})
        b->setEnabled(false);
    set_status(_(QStringLiteral("id3_analysing")));

    const std::uint64_t token = form_token_;
    ++live_analyses_;
    std::thread([path = *current, token, door = door_, prefs = analysis_prefs(), this] {
        // One read of the audio for both estimates, with the stored tempo
        // range and key notation.
        const TempoAndKey found = analyse_tempo_and_key(path, prefs);
        const QString bpm = found.bpm;
        const QString key = found.key;
        // `this` is touched only on the main thread, while the door is open.
        door->post([this, token, bpm, key] { _id3_analyse_done(token, bpm, key); });
        --live_analyses_;
    }).detach();
}

void Id3Page::_id3_analyse_done(std::uint64_t token, const QString& bpm, const QString& key)
{
    // Another file was chosen, or the form cleared, since the start: these
    // values belong to a file the form no longer shows.
    if (token != form_token_)
        return;
    if (!bpm.isEmpty())
        _id3_vars.value(QStringLiteral("bpm"))->setText(bpm);
    if (!key.isEmpty())
        _id3_vars.value(QStringLiteral("key"))->setText(key);
    set_status(analysis_status(bpm, key));
    analysing_ = false;
    for (QPushButton* b : {analyse_btn, lookup_btn})
        b->setEnabled(true);
    update_save_button();
}

} // namespace selvane::app
