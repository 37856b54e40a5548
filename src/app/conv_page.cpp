#include "app/conv_page.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/job_runner.h"
#include "app/output_panel.h"
#include "app/page_layout.h"
#include "app/page_logic.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "audio/convert.h"
#include "audio/normalize.h"
#include "audio/source_scan.h"
#include "audio/tools.h"
#include "i18n/catalogue.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace selvane::app {

ConvPage::ConvPage(QWidget* page, AppContext& ctx) : QObject(page), ctx_(ctx)
{
    _build_conv_tab(page);
    ctx_.jobs.add_end_rule([this] {
        const bool ffmpeg = !FFMPEG().isEmpty();
        for (QPushButton* b : {sources->pick_files_btn, sources->pick_folder_btn, sources->pick_dst_btn})
            b->setEnabled(ffmpeg);
        ctx_.state._conv_btn->setEnabled(ffmpeg && !ctx_.state._conv_files.isEmpty() && ctx_.state._mp3_dst);
    });
}

void ConvPage::_build_conv_tab(QWidget* page)
{
    const TimelineLayout t =
        _build_timeline_layout(page, QString(), QString(), {_(QStringLiteral("conv_sidebar_step"))});
    QVBoxLayout* lay = step_content(t.steps.first());
    QWidget* area = lay->parentWidget();
    const bool ffmpeg = !FFMPEG().isEmpty();
    const StepColumn step{lay, area};

    step.heading(_(QStringLiteral("conv_section_select")), 0);
    QString intro = _(QStringLiteral("conv_hint"));
    if (!ffmpeg)
        intro += QStringLiteral("\n\n") + _FFMPEG_HINT();
    hint_lbl = step.hint(intro, 6, 20);

    QStringList patterns;
    for (const QString& ext : AUDIO_EXTS())
        patterns << QStringLiteral("*.") + ext;
    SourceBoxSpec spec;
    spec.no_files_key = QStringLiteral("conv_src_no_files");
    spec.no_files_found_key = QStringLiteral("conv_src_no_files_found");
    spec.summary_key = QStringLiteral("conv_src_summary");
    spec.pick_files_key = QStringLiteral("conv_btn_pick_files");
    spec.pick_folder_key = QStringLiteral("conv_btn_pick_folder");
    spec.pick_dst_key = QStringLiteral("conv_btn_pick_dst");
    spec.no_dst_key = QStringLiteral("conv_dst_no_folder");
    spec.files_title_key = QStringLiteral("conv_dlg_pick_audio");
    spec.folder_title_key = QStringLiteral("conv_dlg_pick_folder");
    spec.dst_title_key = QStringLiteral("conv_dlg_pick_dst");
    // The filter names and the folder count are fixed texts in every language.
    spec.filters = [patterns = patterns.join(QLatin1Char(' '))] {
        return QList<FileFilter>{{QStringLiteral("Audio"), patterns}, {QStringLiteral("Alle"), QStringLiteral("*.*")}};
    };
    spec.multi_folders = [](int k) { return QStringLiteral("%1 verschiedene Ordner").arg(k); };
    spec.scan = [](const QString& dir) { return scan_conv_folder(dir); };
    spec.enabled = ffmpeg;
    sources = new SourceBox(area, lay, ctx_, std::move(spec), ctx_.state._conv_files, ctx_.state._mp3_dst,
                            [this] { update_start_button(); });

    QWidget* box = nullptr;
    step.heading(_(QStringLiteral("conv_section_format")), 8);
    step.hint(_(QStringLiteral("conv_format_hint")), 6, 20, false);
    QVBoxLayout* fmt = framed_box(area, lay, 20, 20, &box);
    auto* frow = new QHBoxLayout;
    frow->setSpacing(0);
    frow->addWidget(text_label(box, _(QStringLiteral("conv_format_label")), ui_font(19), MUTED));
    frow->addSpacing(18);
    format_group = new QButtonGroup(this);
    for (const QString& f : CONV_FORMATS()) {
        auto* r = new QRadioButton(f, box);
        r->setEnabled(ffmpeg);
        r->setChecked(f == QLatin1String("MP3"));
        format_group->addButton(r);
        frow->addWidget(r);
        frow->addSpacing(20);
    }
    frow->addStretch(1);
    fmt->addLayout(frow);
    br_gap_ = new QSpacerItem(0, 14, QSizePolicy::Minimum, QSizePolicy::Fixed);
    fmt->addSpacerItem(br_gap_);
    _conv_br_frame = new QWidget(box);
    _conv_br_frame->setObjectName(QStringLiteral("bitrateRow"));
    _conv_br_frame->setStyleSheet(QStringLiteral("#bitrateRow { background: transparent; }"));
    auto* brow = new QHBoxLayout(_conv_br_frame);
    brow->setContentsMargins(0, 0, 0, 0);
    brow->setSpacing(0);
    brow->addWidget(text_label(_conv_br_frame, _(QStringLiteral("conv_bitrate_label")), ui_font(19), MUTED));
    brow->addSpacing(14);
    bitrate_group = new QButtonGroup(this);
    for (const int b : BITRATES()) {
        auto* r = new QRadioButton(QStringLiteral("%1 kbps").arg(b), _conv_br_frame);
        r->setEnabled(ffmpeg);
        r->setChecked(b == 320);
        bitrate_group->addButton(r, b);
        brow->addWidget(r);
        brow->addSpacing(10);
    }
    brow->addStretch(1);
    fmt->addWidget(_conv_br_frame);
    connect(format_group, &QButtonGroup::buttonClicked, this, [this] { _conv_format_changed(); });

    step.heading(_(QStringLiteral("conv_section_convert")), 8);
    step.hint(_(QStringLiteral("conv_convert_hint")), 6, 24, false);
    ctx_.state._conv_btn = _btn(
        area, _(QStringLiteral("conv_btn_convert")), [this] { _start_conv(); }, QStringLiteral("Primary"), false);
    lay->addWidget(ctx_.state._conv_btn, 0, Qt::AlignLeft);
}

QString ConvPage::_conv_format_var() const
{
    return format_group->checkedButton() ? format_group->checkedButton()->text() : QStringLiteral("MP3");
}

int ConvPage::_bitrate() const
{
    return bitrate_group->checkedId() > 0 ? bitrate_group->checkedId() : 320;
}

void ConvPage::choose_format(const QString& fmt)
{
    for (QAbstractButton* b : format_group->buttons())
        if (b->text() == fmt)
            b->click();
}

void ConvPage::choose_bitrate(int kbps)
{
    if (QAbstractButton* b = bitrate_group->button(kbps))
        b->click();
}

void ConvPage::_conv_format_changed()
{
    const bool mp3 = _conv_format_var() == QLatin1String("MP3");
    if (mp3 && _conv_br_frame->isHidden()) {
        // Shown again, the row sits closer under the format row.
        br_gap_->changeSize(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    if (!mp3)
        br_gap_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _conv_br_frame->setVisible(mp3);
    _conv_br_frame->parentWidget()->layout()->invalidate();
}

void ConvPage::update_start_button()
{
    const AppState& s = ctx_.state;
    s._conv_btn->setEnabled(!FFMPEG().isEmpty() && !s._conv_files.isEmpty() && s._mp3_dst && !s._running);
}

void ConvPage::_start_conv()
{
    AppState& s = ctx_.state;
    if (s._running || s._conv_files.isEmpty() || !s._mp3_dst || FFMPEG().isEmpty())
        return;
    const QString fmt = _conv_format_var();
    const QStringList files = s._conv_files;
    const QString dst = *s._mp3_dst;
    const bool overwrites = conversion_overwrites_source(dst, files, fmt);
    if (overwrites &&
        !ctx_.dialogs.ask_ok_cancel(ctx_.window, _(QStringLiteral("conv_dlg_overwrite_title")),
                                    _(QStringLiteral("conv_dlg_overwrite_msg"), {{QStringLiteral("fmt"), fmt}})))
        return;
    if (!QDir().mkpath(dst))
        return;
    const int bitrate = _bitrate();
    // The header names the bitrate for MP3 and the format itself otherwise.
    const QString info = fmt == QLatin1String("MP3") ? conv_info(fmt, bitrate) : fmt;
    const int n = static_cast<int>(files.size());
    ctx_.jobs._run(
        files,
        [dst, fmt, bitrate](const QString& f, const LogSink& log) { return convert_audio(f, dst, fmt, bitrate, log); },
        _(QStringLiteral("log_conv_header"),
          {{QStringLiteral("fmt"), fmt}, {QStringLiteral("info"), info}, {QStringLiteral("n"), n}}),
        std::function<QString(int)>([n, dst](int failed) {
            return job_footer(
                _(QStringLiteral("log_conv_footer"), {{QStringLiteral("n"), n - failed}, {QStringLiteral("dst"), dst}}),
                failed);
        }),
        [dst, fmt](const QString& f) { return convert_output_path(f, dst, fmt); });
}

} // namespace selvane::app
