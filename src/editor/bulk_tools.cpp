#include "editor/bulk_tools.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "editor/id3_page.h"
#include "editor/logic/bulk_online.h"

#include <thread>

namespace selvane::app {

namespace {

void set_enabled(const QList<QPointer<QPushButton>>& group, bool enabled)
{
    for (const QPointer<QPushButton>& b : group)
        if (b)
            b->setEnabled(enabled);
}

} // namespace

BulkTools::BulkTools(AppContext& ctx, Id3Page* form)
    : QObject(ctx.window), ctx_(ctx), form_(form), pause_(bulk_sleep), door_(std::make_shared<MainThreadDoor>(this))
{
    AppState& s = ctx_.state;
    s._id3_tag_all = [this] { _id3_tag_all(); };
    s._id3_cover_all = [this] { _id3_cover_all(); };
}

BulkTools::~BulkTools()
{
    door_->revoke();
}

void BulkTools::_id3_tag_all()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty() || running_)
        return;
    // Read once, here: a change of the form's choice during the run does not
    // reach the worker.
    const OnlineSource source = online_source(s._id3_source_var).value_or(OnlineSource::MusicBrainz);
    if (!source_connected(source)) {
        // The user starts the run again once connected.
        const std::function<void()> connect =
            source == OnlineSource::Discogs ? s._discogs_auth_dialog : s._spotify_auth_dialog;
        if (connect)
            connect();
        return;
    }
    // The form's save and the other writers are held back by the guard.
    if (!launch(QStringLiteral("tag_all"), source, true,
                {s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_rename_btn, s._id3_batch_set_btn}))
        return;
    if (form_)
        form_hold_.hold({form_->lookup_btn, form_->from_fn_btn, form_->analyse_btn, form_->fingerprint_btn});
}

void BulkTools::_id3_cover_all()
{
    AppState& s = ctx_.state;
    // No connection check: an unsigned Discogs search still finds covers,
    // and Spotify without credentials finds nothing.
    launch(QStringLiteral("cover_all"), online_source(s._id3_source_var).value_or(OnlineSource::MusicBrainz), false,
           cover_all_group());
}

bool BulkTools::launch(const QString& owner, OnlineSource source, bool tag_all, const Group& group)
{
    AppState& s = ctx_.state;
    const QStringList files = s._id3_list.files();
    if (files.isEmpty() || running_ || !s._write_guard.begin(owner))
        return false;
    running_ = true;
    set_enabled(group, false);
    const int n = int(files.size());
    ctx_.output.set_progress(0, n);
    ctx_.output._log_clear();
    ctx_.output.append_now(tag_all ? tag_all_header(n) : cover_all_header(n, source));

    // `this` is touched on the main thread only, while the door is open.
    std::thread([this, files, source, tag_all, door = door_, pause = pause_] {
        QStringList written;
        BulkRun run;
        run.step = tag_all ? tag_all_file : cover_all_file;
        if (tag_all)
            run.started = [&](int i, int n, const QString& path) {
                door->post([this, header = tag_all_counter(i, n, path)] { ctx_.output._id3_cd_start(header, 30); });
            };
        run.finished = [&](int i, int n, const QString& path, const BulkStep& step) {
            if (step.wrote)
                written << path;
            door->post([this, tag_all, i, n, line = step.line] {
                // Stopping takes the countdown's line break too: the result
                // joins the counter's line.
                if (tag_all)
                    ctx_.output._id3_cd_stop();
                ctx_.output.append_now(line);
                ctx_.output.set_progress(i, n);
            });
        };
        run.pause = pause;
        const BulkTally tally = run_bulk(files, source, run);
        if (tag_all)
            door->post([this, summary = tag_all_summary(tally), written] { _id3_tag_all_done(summary, written); });
        else
            door->post([this, summary = cover_all_summary(tally), written] { _id3_cover_all_done(summary, written); });
    }).detach();
    return true;
}

void BulkTools::end_run(const QString& summary, const QStringList& written, const Group& group)
{
    AppState& s = ctx_.state;
    ctx_.output.append_now(summary);
    files_rewritten(s, written);
    running_ = false;
    s._write_guard.end();
    set_enabled(group, !s._id3_list.files().isEmpty());
}

void BulkTools::_id3_tag_all_done(const QString& summary, const QStringList& written)
{
    AppState& s = ctx_.state;
    end_run(summary, written,
            {s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_rename_btn, s._id3_batch_set_btn, s._id3_auto_sort_btn,
             s._id3_cover_all_btn, s._id3_rg_btn, s._id3_lufs_compare_btn, s._id3_camelot_btn,
             s._id3_harmonic_sort_btn, s._id3_dupes_btn, s._id3_genre_norm_btn});
    // The form's buttons follow the current file, which the user may have
    // chosen during the run; a lookup still running refuses a second one.
    form_hold_.release();
    if (form_) {
        const bool file = s._id3_list.current().has_value();
        for (QPushButton* b : {form_->lookup_btn, form_->fingerprint_btn})
            if (b)
                b->setEnabled(file);
        if (form_->analyse_btn)
            form_->analyse_btn->setEnabled(file);
        if (form_->from_fn_btn)
            form_->from_fn_btn->setEnabled(file && bool(s._id3_from_filename));
        // A later save must not write an older cover back.
        form_->reload_fields_and_cover();
    }
}

void BulkTools::_id3_cover_all_done(const QString& summary, const QStringList& written)
{
    end_run(summary, written, cover_all_group());
    const std::optional<QString> current = ctx_.state._id3_list.current();
    if (form_ && current && written.contains(*current))
        form_->reload_fields_and_cover();
}

BulkTools::Group BulkTools::cover_all_group() const
{
    const AppState& s = ctx_.state;
    return {s._id3_tag_all_btn, s._id3_analyse_all_btn, s._id3_cover_all_btn, s._id3_rg_btn, s._id3_lufs_compare_btn};
}

} // namespace selvane::app
