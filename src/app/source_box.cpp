/*
 * Lets the user pick source files, a source folder and a destination, and writes the result
 * straight into variables the caller owns. A new source replaces the whole list, then
 * refresh_selection rewrites the summary and calls the changed callback. A new destination updates
 * its own label and calls the same callback. A cancelled dialog changes nothing.
 */
#include "app/source_box.h"

#include "app/app_state.h"
#include "app/page_layout.h"
#include "app/page_logic.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"

#include <QHBoxLayout>

namespace selvane::app {

// The files and destination are kept as references and must outlive this object. The callback is
// not called here, so the caller may create the controls it uses afterwards.
SourceBox::SourceBox(QWidget* area, QVBoxLayout* into, AppContext& ctx, SourceBoxSpec spec, QStringList& files,
                     std::optional<QString>& dst, std::function<void()> changed)
    : QObject(area), ctx_(ctx), spec_(std::move(spec)), files_(files), dst_(dst), changed_(std::move(changed))
{
    QWidget* box = nullptr;
    into->addSpacing(16);
    QVBoxLayout* lay = framed_box(area, into, 20, 20, &box);
    summary_lbl = wrapped_label(box, _(spec_.no_files_key), ui_font(17), MUTED);
    lay->addWidget(summary_lbl);
    lay->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    pick_files_btn = _btn(
        box, _(spec_.pick_files_key), [this] { pick_files(); }, QStringLiteral("Secondary"), spec_.enabled);
    pick_folder_btn = _btn(
        box, _(spec_.pick_folder_key), [this] { pick_folder(); }, QStringLiteral("Secondary"), spec_.enabled);
    pick_dst_btn = _btn(
        box, _(spec_.pick_dst_key), [this] { pick_dst(); }, QStringLiteral("Secondary"), spec_.enabled);
    for (QPushButton* b : {pick_files_btn, pick_folder_btn, pick_dst_btn}) {
        buttons->addWidget(b);
        // Also listed in the shared state, so code holding that state can reach the pick buttons
        // of this box.
        ctx_.state._all_src_btns.append(b);
    }
    buttons->addStretch(1);
    lay->addLayout(buttons);
    lay->addSpacing(8);
    dst_lbl = wrapped_label(box, _(spec_.no_dst_key), ui_font(16), MUTED);
    lay->addWidget(dst_lbl);
}

void SourceBox::pick_files()
{
    const QStringList chosen =
        ctx_.dialogs.open_files(ctx_.window, _(spec_.files_title_key).trimmed(), spec_.filters());
    if (chosen.isEmpty())
        return;
    files_ = chosen;
    refresh_selection();
}

void SourceBox::pick_folder()
{
    const QString dir = ctx_.dialogs.pick_folder(ctx_.window, _(spec_.folder_title_key).trimmed());
    if (dir.isEmpty())
        return;
    // Unlike a cancelled dialog, a scan that finds nothing still replaces the earlier list with an
    // empty one.
    files_ = spec_.scan(dir);
    refresh_selection();
}

void SourceBox::pick_dst()
{
    const QString dir = ctx_.dialogs.pick_folder(ctx_.window, _(spec_.dst_title_key).trimmed());
    if (dir.isEmpty())
        return;
    dst_ = dir;
    dst_lbl->setText(dir);
    changed_();
}

void SourceBox::refresh_selection()
{
    // Reached with an empty list only after a folder scan, since pick_files returns early on an
    // empty choice.
    if (files_.isEmpty()) {
        summary_lbl->setText(_(spec_.no_files_found_key));
    } else {
        // Files that share /a show that path; files in /a and /b show the text for 2 folders.
        const QString loc = summary_location(files_, spec_.multi_folders);
        summary_lbl->setText(_(spec_.summary_key,
                               {{QStringLiteral("n"), static_cast<int>(files_.size())}, {QStringLiteral("loc"), loc}}));
    }
    changed_();
}

} // namespace selvane::app
