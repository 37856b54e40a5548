#include "app/confirm_dialog.h"

#include "app/theme.h"
#include "app/widgets.h"

#include <QVBoxLayout>

#include <tuple>

namespace selvane::app {

ConfirmDialog::ConfirmDialog(const QString& object_name, const QString& title, const QString& message,
                             const QString& confirm_text, QWidget* main_window)
    : QDialog(main_window)
{
    style_dialog(this, object_name, title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    message_ = text_label(this, message, ui_font(16), TEXT);
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The padding lives in a layout: a label with a style sheet of its own
    // draws its text over its contents margins.
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(24, 20, 24, 20);
    padded->addWidget(message_);
    outer->addLayout(padded);

    std::tie(confirm_, cancel_) = add_confirm_row(this, outer, confirm_text, QStringLiteral("Primary"));
    adjustSize();
    centre_over(this, main_window);
}

} // namespace selvane::app
