/*
 * Builds the normalisation page and starts its two jobs. The chosen files, the destination and the
 * two start buttons live in the shared application state; the source box writes the first two and
 * calls back so that the buttons follow. Both start actions check that state again, read the two
 * levels, and hand the job runner the files, a per-file worker, a header and a function that makes
 * the footer. The rule registered with the runner sets the buttons from the selection again.
 */
#include "app/norm_page.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/job_runner.h"
#include "app/output_panel.h"
#include "app/page_layout.h"
#include "app/page_logic.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/normalize.h"
#include "audio/params.h"
#include "audio/source_scan.h"
#include "audio/tools.h"
#include "i18n/catalogue.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace selvane::app {

// The page widget is the QObject parent, so this object is destroyed with it. The rule captures
// this object and must not run after that.
NormPage::NormPage(QWidget* page, AppContext& ctx) : QObject(page), ctx_(ctx)
{
    // Building comes first: it fills in the source box and the button pointers that the rule uses
    // without a null check.
    _build_norm_tab_merged(page);
    ctx_.jobs.add_end_rule([this] {
        const bool files = !ctx_.state._norm_files.isEmpty();
        // The pick buttons come back whatever the selection is, while the start buttons still
        // depend on it. With files but no destination, analysing is possible and normalising is
        // not.
        for (QPushButton* b : {sources->pick_files_btn, sources->pick_folder_btn, sources->pick_dst_btn})
            b->setEnabled(true);
        ctx_.state._norm_btn->setEnabled(files && ctx_.state._norm_dst.has_value());
        ctx_.state._analyse_btn->setEnabled(files);
    });
}

// Stacks the title strip, the accent line and the page body without gaps, then leaves the body to
// _build_norm_tab.
void NormPage::_build_norm_tab_merged(QWidget* page)
{
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* strip = new QWidget(page);
    strip->setObjectName(QStringLiteral("normHeader"));
    strip->setAttribute(Qt::WA_StyledBackground, true);
    strip->setStyleSheet(QStringLiteral("#normHeader { background: %1; }").arg(CARD));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(20);
    row->addWidget(text_label(strip, _(QStringLiteral("tab_norm")), ui_font(20, true), TEXT));
    row->addWidget(text_label(strip, _(QStringLiteral("norm_formats_hint")), ui_font(14), MUTED));
    row->addStretch(1);
    col->addWidget(strip);
    col->addWidget(colour_block(page, ACCENT, -1, 2));

    auto* rest = new QWidget(page);
    // The stretch factor gives the body the height that the strip and line leave over.
    col->addWidget(rest, 1);
    _build_norm_tab(rest);
}

// Fills a single step column from top to bottom. The order of the calls is the order on screen,
// since the sections are appended to the same layout.
void NormPage::_build_norm_tab(QWidget* parent)
{
    // One label gives exactly one step, which is what makes first() below valid.
    const TimelineLayout t =
        _build_timeline_layout(parent, QString(), QString(), {_(QStringLiteral("norm_sidebar_step"))});
    QVBoxLayout* lay = step_content(t.steps.first());
    QWidget* area = lay->parentWidget();
    const StepColumn step{lay, area};

    step.heading(_(QStringLiteral("norm_section_select")), 0);
    QString intro = _(QStringLiteral("norm_hint_original"));
    // Checked once, while the page is built; the hint text is not refreshed here later.
    if (FFMPEG().isEmpty())
        intro += QStringLiteral("\n\n") + _FFMPEG_HINT();
    hint_lbl = step.hint(intro, 6, 20);

    QStringList patterns;
    // The dialog filter wants one string of blank-separated wildcards, so extensions .wav and .mp3
    // would become "*.wav *.mp3".
    for (const QString& ext : NORM_EXTS())
        patterns << QLatin1Char('*') + ext;
    // The spec carries catalogue keys rather than finished texts; the source box looks them up
    // itself.
    SourceBoxSpec spec;
    spec.no_files_key = QStringLiteral("norm_src_no_files");
    spec.no_files_found_key = QStringLiteral("norm_src_no_files_found");
    spec.summary_key = QStringLiteral("norm_src_summary");
    spec.pick_files_key = QStringLiteral("norm_btn_pick_files");
    spec.pick_folder_key = QStringLiteral("norm_btn_pick_folder");
    spec.pick_dst_key = QStringLiteral("norm_btn_pick_dst");
    spec.no_dst_key = QStringLiteral("norm_dst_no_folder");
    spec.files_title_key = QStringLiteral("norm_pick_files_title");
    spec.folder_title_key = QStringLiteral("norm_pick_folder_title");
    // The destination chooser is titled with its button's label.
    spec.dst_title_key = QStringLiteral("norm_btn_pick_dst");
    // The joined patterns are captured by value because the local list is gone by the time a
    // dialog opens. The labels are looked up on each call.
    spec.filters = [patterns = patterns.join(QLatin1Char(' '))] {
        return QList<FileFilter>{{_(QStringLiteral("norm_audio_filetype")), patterns},
                                 {_(QStringLiteral("id3_pick_all_type")), QStringLiteral("*.*")}};
    };
    spec.multi_folders = [](int k) { return _(QStringLiteral("norm_src_multi_folders"), {{QStringLiteral("n"), k}}); };
    spec.scan = [](const QString& dir) { return scan_norm_folder(dir); };
    // The box keeps references to the state's list and destination, so its picks land there
    // directly. The callback uses the two start buttons, which are created further down; that
    // works because the box calls it after a pick, never while it is being constructed.
    sources = new SourceBox(area, lay, ctx_, std::move(spec), ctx_.state._norm_files, ctx_.state._norm_dst,
                            [this] { update_start_buttons(); });

    // Parameters.
    step.heading(_(QStringLiteral("norm_section_params")), 8);
    step.hint(_(QStringLiteral("norm_params_hint")), 6, 20);
    QWidget* box = nullptr;
    QVBoxLayout* params = framed_box(area, lay, 20, 20, &box);
    auto* prow = new QHBoxLayout;
    prow->setSpacing(0);
    // Adds a caption above an entry with its unit and stores the entry through the pointer, here
    // into a member. The entry is 8 average characters plus 14 pixels wide: at 9 pixels a
    // character, 86. Captures by reference, so it must not outlive this function; box has to be
    // set by framed_box first.
    const auto column = [&](const QString& caption, const QString& unit, QLineEdit** entry) {
        auto* c = new QVBoxLayout;
        c->setSpacing(0);
        c->addWidget(text_label(box, caption, ui_font(17), MUTED));
        c->addSpacing(6);
        auto* er = new QHBoxLayout;
        *entry = new QLineEdit(box);
        (*entry)->setFixedWidth((*entry)->fontMetrics().averageCharWidth() * 8 + 14);
        er->addWidget(*entry);
        er->addWidget(text_label(box, unit, ui_font(17), MUTED));
        c->addLayout(er);
        prow->addLayout(c);
        prow->addSpacing(48);
    };
    column(_(QStringLiteral("param_target_lufs")), QStringLiteral(" LUFS"), &_lufs_var);
    column(_(QStringLiteral("param_max_peak")), QStringLiteral(" dBTP"), &_peak_var);
    auto* reset_col = new QVBoxLayout;
    // This column has no caption, so the spacing moves the button down towards the entries beside
    // it.
    reset_col->addSpacing(16);
    reset_btn = _btn(
        box, _(QStringLiteral("param_reset")), [this] { _reset_norm_params(); }, QStringLiteral("Ghost"));
    reset_col->addWidget(reset_btn);
    reset_col->addStretch(1);
    prow->addLayout(reset_col);
    prow->addStretch(1);
    params->addLayout(prow);
    // Possible only now that both entries exist.
    _reset_norm_params();

    // Start.
    step.heading(_(QStringLiteral("norm_section_action")), 8);
    // Filled once with the defaults; it does not follow the entries.
    step.hint(_(QStringLiteral("norm_action_hint"),
                {{QStringLiteral("lufs"), TARGET_LUFS}, {QStringLiteral("peak"), MAX_TRUE_PEAK}}),
              6, 24);
    auto* start = new QHBoxLayout;
    start->setSpacing(12);
    // Both buttons start disabled and are stored in the shared state, where the end rule and
    // update_start_buttons reach them.
    ctx_.state._norm_btn = _btn(
        area, _(QStringLiteral("norm_btn_normalize")), [this] { _start_norm(); }, QStringLiteral("Primary"), false);
    ctx_.state._analyse_btn = _btn(
        area, _(QStringLiteral("norm_btn_analyse")), [this] { _start_analyse(); }, QStringLiteral("Secondary"), false);
    start->addWidget(ctx_.state._norm_btn);
    start->addWidget(ctx_.state._analyse_btn);
    start->addStretch(1);
    lay->addLayout(start);
}

void NormPage::_reset_norm_params()
{
    _lufs_var->setText(text_form(TARGET_LUFS));
    _peak_var->setText(text_form(MAX_TRUE_PEAK));
}

// Runs after a pick in the source box. Normalising needs files, a destination and no running job.
// Analysing needs files, no running job and a non-empty FFMPEG path, but no destination, as its
// worker is given none.
void NormPage::update_start_buttons()
{
    const AppState& s = ctx_.state;
    const bool files = !s._norm_files.isEmpty();
    s._norm_btn->setEnabled(files && s._norm_dst.has_value() && !s._running);
    s._analyse_btn->setEnabled(files && !s._running && !FFMPEG().isEmpty());
}

std::optional<std::pair<double, double>> NormPage::read_params()
{
    const std::optional<double> tl = parse_target(_lufs_var->text());
    const std::optional<double> mp = parse_ceiling(_peak_var->text());
    // Both entries are parsed before either is tested, so one message covers one or two bad
    // values. Clearing the log first drops the output of the previous job. The direct log calls
    // tie this method to the main thread.
    if (!tl || !mp) {
        ctx_.output._log_clear();
        ctx_.output.append_now(_(QStringLiteral("log_invalid_params")));
        return std::nullopt;
    }
    return std::make_pair(*tl, *mp);
}

// Repeats the button conditions because the method is public and can be called without the button.
// The levels are checked before the overwrite question, and the folder is created after it, so a
// refusal at either point leaves the disk untouched.
void NormPage::_start_norm()
{
    AppState& s = ctx_.state;
    if (s._running || s._norm_files.isEmpty() || !s._norm_dst)
        return;
    const auto params = read_params();
    if (!params)
        return;
    const auto [tl, mp] = *params;
    // Local copies, so the job and its closures do not depend on a later change of the selection.
    const QStringList files = s._norm_files;
    const QString dst = *s._norm_dst;
    // The question appears only if the destination is a source's own folder, for example /m with
    // /m/a.wav selected.
    if (destination_is_source_folder(dst, files) &&
        !ctx_.dialogs.ask_ok_cancel(ctx_.window, _(QStringLiteral("norm_dlg_overwrite_title")),
                                    _(QStringLiteral("norm_dlg_overwrite_msg"))))
        return;
    // mkpath also succeeds when the folder already exists, so a repeated run passes.
    if (!QDir().mkpath(dst))
        return;
    const int n = static_cast<int>(files.size());
    // The closures hold the folder and levels by value, since this function's locals may be gone
    // when they run.
    ctx_.jobs._run(
        files, [dst, tl, mp](const QString& f, const LogSink& log) { return normalize_audio(f, dst, log, tl, mp); },
        _(QStringLiteral("log_norm_header"),
          {{QStringLiteral("n"), n}, {QStringLiteral("tl"), tl}, {QStringLiteral("mp"), mp}}),
        std::function<QString(int)>([n, dst](int failed) {
            // The footer counts successes: 10 files with 2 failures give 8.
            return job_footer(
                _(QStringLiteral("log_norm_footer"), {{QStringLiteral("n"), n - failed}, {QStringLiteral("dst"), dst}}),
                failed);
        }),
        [dst](const QString& f) { return normalize_output_path(f, dst); });
}

// Writes no output, so there is no destination check, overwrite question or folder to create. The
// two levels still go to the worker, and an invalid one stops the analysis too.
void NormPage::_start_analyse()
{
    AppState& s = ctx_.state;
    if (s._running || s._norm_files.isEmpty())
        return;
    const auto params = read_params();
    if (!params)
        return;
    const auto [tl, mp] = *params;
    const int n = static_cast<int>(s._norm_files.size());
    ctx_.jobs._run(
        s._norm_files, [tl, mp](const QString& f, const LogSink& log) { return analyse_lufs(f, log, tl, mp); },
        _(QStringLiteral("log_analyse_header"),
          {{QStringLiteral("n"), n}, {QStringLiteral("tl"), tl}, {QStringLiteral("mp"), mp}}),
        std::function<QString(int)>([n](int failed) {
            return job_footer(_(QStringLiteral("log_analyse_footer"), {{QStringLiteral("n"), n - failed}}), failed);
        }));
}

} // namespace selvane::app
