/*
 * Moves tag data between the loaded files and documents on disk, in both directions for CSV and
 * outwards only for the DJ programs. The constructor hooks the five actions into the shared state,
 * through which they are called. The three DJ exports only describe themselves and let
 * run_dj_export do the work on the calling thread. The CSV import checks and asks on the main
 * thread, then writes on a detached worker that reports back through door_. The write guard is
 * held from the accepted question until _id3_csv_import_done releases it.
 */
#include "editor/exchange_tools.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "core/atomic_file.h"
#include "editor/id3_page.h"
#include "editor/logic/tag_form.h"
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "exchange/dj_exports.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QVBoxLayout>

#include <memory>
#include <thread>
#include <tuple>

namespace selvane::app {

namespace {

QString tr_key(const char* key)
{
    return _(QString::fromLatin1(key));
}

QString msg(const char* key, const QString& text)
{
    return _(QString::fromLatin1(key), {{QStringLiteral("msg"), text}});
}

// The catalogue argument is an int, so the Qt size is narrowed here once for the callers.
QString count(const char* key, qsizetype n)
{
    return _(QString::fromLatin1(key), {{QStringLiteral("n"), int(n)}});
}

// The spreadsheet's file types, for both directions.
QList<FileFilter> csv_filters()
{
    return {{tr_key("csv_filetype"), QStringLiteral("*.csv")}, {tr_key("id3_pick_all_type"), QStringLiteral("*.*")}};
}

} // namespace

// The same n fills the question and the import button, so both name the number of records about to
// be written.
CsvImportDialog::CsvImportDialog(int n, QWidget* main_window)
    : ConfirmDialog(QStringLiteral("csvImportDialog"), tr_key("csv_import_dialog_title"),
                    count("csv_import_confirm_msg", n), count("csv_import_confirm_btn", n), main_window)
{
}

ExchangeTools::ExchangeTools(AppContext& ctx, Id3Page* form, QObject* parent)
    : QObject(parent), ctx_(ctx), form_(form), door_(std::make_shared<MainThreadDoor>(this))
{
    // The hooks capture this, so they may be called only while this object lives.
    AppState& s = ctx_.state;
    s._id3_csv_export = [this] { _id3_csv_export(); };
    s._id3_csv_import = [this] { _id3_csv_import(); };
    s._id3_rekordbox_export = [this] { _id3_rekordbox_export(); };
    s._id3_traktor_export = [this] { _id3_traktor_export(); };
    s._id3_serato_export = [this] { _id3_serato_export(); };
}

ExchangeTools::~ExchangeTools()
{
    // A detached worker may outlive this object; revoking the door keeps its later posts from
    // reaching it.
    door_->revoke();
}

void ExchangeTools::set_status(const QString& text)
{
    show_tool_status(ctx_.state, form_, text);
}

void ExchangeTools::_id3_csv_export()
{
    const QStringList files = ctx_.state._id3_list.files();
    if (files.isEmpty()) {
        set_status(tr_key("id3_no_files_loaded"));
        return;
    }
    const QString target =
        ctx_.dialogs.save_file(ctx_.window, tr_key("csv_export_dialog_title"), QStringLiteral(".csv"), csv_filters());
    // An empty path means the user cancelled: nothing is written and the status line keeps its
    // text.
    if (target.isEmpty())
        return;
    QString error;
    if (write_file_atomically(target, csv_export_document(files, ctx_.state._id3_tags.source()), &error))
        set_status(count("csv_export_done", files.size()));
    else
        set_status(msg("csv_export_failed", error));
}

void ExchangeTools::_id3_csv_import()
{
    AppState& s = ctx_.state;
    const QStringList files = s._id3_list.files();
    if (files.isEmpty()) {
        set_status(tr_key("id3_no_files_loaded"));
        return;
    }
    // Checked early so that the user is not asked for a file in vain. This does not claim the
    // guard; begin does so after the question.
    if (s._write_guard.busy())
        return;
    const QStringList chosen = ctx_.dialogs.open_files(ctx_.window, tr_key("csv_import_dialog_title"), csv_filters());
    if (chosen.isEmpty())
        return;

    // The worker's pairs point into the table, which it keeps alive.
    auto table = std::make_shared<CsvTable>();
    QString error;
    if (!read_csv_file(chosen.first(), table.get(), &error)) {
        set_status(msg("csv_read_failed", error));
        return;
    }
    // An unreadable file, an unusable table and a table without matches each end with their own
    // message, before any tag is written.
    if (!csv_usable(*table)) {
        set_status(tr_key("csv_invalid_format"));
        return;
    }
    CsvMatch match = match_csv(*table, files);
    if (match.pairs.empty()) {
        // Why nothing fits stays readable in the log.
        ctx_.output._log_clear();
        ctx_.output.append_now(csv_miss_lines(match));
        set_status(tr_key("csv_no_matches"));
        return;
    }
    // The question counts only the records that will be written.
    const int n = int(match.pairs.size());
    CsvImportDialog dialog(n, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    // The answer is tested first, so cancelling never takes the guard. If begin refuses, the
    // import ends with nothing written.
    if (dialog.result() != QDialog::Accepted || !s._write_guard.begin(QStringLiteral("csv_import")))
        return;

    // Several records can pair with one file, and each path is wanted once. Three records for two
    // files give n = 3 for the progress bar but two paths here.
    QStringList written;
    for (const CsvPair& pair : match.pairs)
        if (!written.contains(pair.path))
            written << pair.path;
    ctx_.output.set_progress(0, n);
    ctx_.output._log_clear();
    // The miss lines have to be built before the match is moved into the worker below.
    ctx_.output.append_now(csv_import_header(n) + csv_miss_lines(match));

    // The thread owns its data by value because this function returns while it runs; nothing joins
    // it.
    std::thread([table, match = std::move(match), written, n, log = ctx_.output.log_sink(), door = door_, this] {
        const CsvImportTally tally = csv_import_pairs(match, [&](const CsvImportStep& step, int done) {
            log(step.line);
            // `this` is touched on the main thread only, while the door is open.
            door->post([this, done, n] { ctx_.output.set_progress(done, n); });
        });
        // Posted after the last step, so the summary and the release of the guard come only once
        // every pair has been handled.
        door->post([this, written, summary = csv_import_summary(tally)] { _id3_csv_import_done(summary, written); });
    }).detach();
}

// The second half of _id3_csv_import, run through the door. Without the end of the guard here, it
// would stay busy and each later import would return early.
void ExchangeTools::_id3_csv_import_done(const QString& summary, const QStringList& written)
{
    AppState& s = ctx_.state;
    ctx_.output.append_now(summary);
    s._write_guard.end();
    files_rewritten(s, written);
    reload_form_fields();
}

void ExchangeTools::reload_form_fields()
{
    // The QPointer turns null once the form is destroyed, so an import that finishes later skips
    // the reload.
    if (form_)
        form_->reload_fields();
}

// The shared path of the DJ exports: check the list, ask for a target, build the document in
// memory, write it, report. The differences come from the DjExport record.
void ExchangeTools::run_dj_export(const DjExport& e)
{
    const QString box = QString::fromLatin1(e.box_title);
    const QStringList files = ctx_.state._id3_list.files();
    if (files.isEmpty()) {
        ctx_.dialogs.info(ctx_.window, box, tr_key("id3_no_files_loaded"));
        return;
    }
    const QString target =
        ctx_.dialogs.save_file(ctx_.window, tr_key(e.dialog_title), e.suffix, e.filters, e.initial_name);
    if (target.isEmpty())
        return;
    QByteArray document;
    QString error;
    // The order matters: when build fails, the write is skipped, the target is not touched, and
    // error holds what the builder put there.
    const bool ok = e.build(files, &document, &error) && write_file_atomically(target, document, &error);
    const QString report = ok ? count(e.done_key, files.size()) : msg("export_failed", error);
    // With status_line set, success and failure both go to the status line; otherwise the outcome
    // picks an information or an error box.
    if (e.status_line)
        set_status(report);
    else if (ok)
        ctx_.dialogs.info(ctx_.window, box, report);
    else
        ctx_.dialogs.error(ctx_.window, box, report);
}

// This builder returns true in every case and leaves its error argument unused, so a failure
// report can come only from the write.
void ExchangeTools::_id3_rekordbox_export()
{
    run_dj_export({"Rekordbox XML", "rekordbox_export_title", QStringLiteral(".xml"),
                   {{tr_key("xml_filetype"), QStringLiteral("*.xml")}, {tr_key("id3_pick_all_type"), QStringLiteral("*.*")}},
                   QString(), "rekordbox_export_done", true,
                   [this](const QStringList& files, QByteArray* document, QString*) {
                       *document = rekordbox_xml(files, ctx_.state._id3_tags.source());
                       return true;
                   }});
}

void ExchangeTools::_id3_traktor_export()
{
    run_dj_export({"Traktor NML", "traktor_export_title", QStringLiteral(".nml"),
                   {{QStringLiteral("NML"), QStringLiteral("*.nml")}, {tr_key("id3_pick_all_type"), QStringLiteral("*")}},
                   QStringLiteral("collection.nml"), "traktor_export_done", false,
                   [this](const QStringList& files, QByteArray* document, QString* error) {
                       // Unlike the other two, this builder can fail on its own; its reason then
                       // becomes the text of the error box.
                       return traktor_nml(files, ctx_.state._id3_tags.source(), document, error);
                   }});
}

void ExchangeTools::_id3_serato_export()
{
    // The playlist is UTF-8, which the ".m3u8" name tells Serato.
    run_dj_export({"Serato M3U", "serato_export_title", QStringLiteral(".m3u8"),
                   {{QStringLiteral("M3U"), QStringLiteral("*.m3u *.m3u8")},
                    {tr_key("id3_pick_all_type"), QStringLiteral("*")}},
                   QStringLiteral("serato_crate.m3u8"), "serato_export_done", false,
                   [this](const QStringList& files, QByteArray* document, QString*) {
                       *document = serato_m3u(files, ctx_.state._id3_tags.source());
                       return true;
                   }});
}

} // namespace selvane::app
