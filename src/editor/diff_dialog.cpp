/*
 * Turns a list of changed fields into a modal table and reports the user's answer as a bool.
 * _id3_diff_dialog builds the dialog, runs it and reads its result. The constructor collects the
 * labels in cells_ first and places them in the grid from there, so the list and the visible table
 * share one order.
 */
#include "editor/diff_dialog.h"

#include "app/dialogs.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

namespace selvane::app {

namespace {

QLabel* cell(QWidget* parent, const QString& text, bool header, const char* colour, const char* background)
{
    auto* l = new QLabel(text, parent);
    l->setFont(ui_font(15, header));
    // QLabel detects rich text by default; a tag value that looks like HTML would be rendered
    // instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 5px 10px;").arg(background, colour));
    return l;
}

} // namespace

DiffDialog::DiffDialog(const std::vector<DiffRow>& rows, QWidget* main_window) : QDialog(main_window)
{
    auto [outer, heading] = heading_dialog(this, QStringLiteral("diffDialog"), _(QStringLiteral("diff_dialog_title")),
                                           _(QStringLiteral("diff_dialog_heading")));
    outer->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    // The field column gets no stretch, so spare width goes equally to the two value columns.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    QList<QLabel*> head;
    for (const char* key : {"diff_col_field", "diff_col_before", "diff_col_after"})
        head << cell(this, _(QString::fromLatin1(key)), true, MUTED, CARD);
    cells_ << head;
    for (const DiffRow& r : rows)
        cells_ << QList<QLabel*>{cell(this, r.label, false, MUTED, SURFACE), cell(this, r.before, false, MUTED, SURFACE),
                                 cell(this, r.after, false, TEXT, SURFACE)};
    // The header is entry 0, so list index and grid row agree: two changed fields fill rows 0 to
    // 2.
    for (int row = 0; row < cells_.size(); ++row)
        for (int col = 0; col < 3; ++col)
            grid->addWidget(cells_[row][col], row, col);
    outer->addLayout(grid);

    outer->addSpacing(14);
    std::tie(save_, cancel_) = add_confirm_row(this, outer, _(QStringLiteral("btn_save")), QStringLiteral("Primary"));

    // The size must be settled before the dialog is centred by it.
    adjustSize();
    centre_over(this, main_window);
}

bool _id3_diff_dialog(UserDialogs& dialogs, QWidget* main_window, const std::vector<DiffRow>& rows)
{
    DiffDialog dlg(rows, main_window);
    dialogs.run_modal(dlg);
    // Anything but an accept, closing the window included, counts as no.
    return dlg.result() == QDialog::Accepted;
}

} // namespace selvane::app
