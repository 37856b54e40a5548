/*
 * Builds a modal dialog with a heading, a grid of three links and a close button. _row() makes
 * each grid line and ties its label to an address, which a click hands to the UserDialogs object,
 * so the dialog starts no browser itself. The same object runs the dialog, which lets a test
 * replace both steps.
 */
#include "app/help_dialog.h"

#include "app/dialogs.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvane::app {

namespace {

// The sizes of this dialog stand as they are, without the platform offset.
constexpr int kFontSize = 15;

} // namespace

QUrl HelpDialog::manual_url()
{
    return QUrl(setting(current_lang() == QLatin1String("de") ? Setting::ManualUrlDe : Setting::ManualUrlEn));
}

HelpDialog::HelpDialog(UserDialogs& dialogs, QWidget* main_window) : QDialog(main_window), dialogs_(dialogs)
{
    const QString title = _(QStringLiteral("help_dlg_title"));
    setWindowTitle(title);
    setModal(true);
    setObjectName(QStringLiteral("helpDialog"));
    setStyleSheet(QStringLiteral("#helpDialog { background: %1; }").arg(CARD));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    QLabel* heading = text_label(this, title, ui_font_exact(20, true), TEXT);
    outer->addWidget(heading, 0, Qt::AlignLeft);
    outer->addSpacing(18);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10); // 5 px on each side of a row
    const QString email = setting(Setting::ContactEmail);
    _row(grid, 0, _(QStringLiteral("help_dlg_website")), setting(Setting::WebsiteName),
         QUrl(setting(Setting::WebsiteUrl)));
    _row(grid, 1, _(QStringLiteral("help_dlg_contact")), email, QUrl(QStringLiteral("mailto:") + email));
    _row(grid, 2, _(QStringLiteral("help_dlg_manual")), _(QStringLiteral("help_dlg_manual")), manual_url());
    outer->addLayout(grid);

    outer->addSpacing(18);
    outer->addWidget(colour_block(this, BORDER, -1, 1));
    outer->addSpacing(14);

    auto* close = new QPushButton(_(QStringLiteral("help_dlg_close")), this);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFont(ui_font_exact(kFontSize));
    close->setStyleSheet(
        QStringLiteral("#helpClose { background: %1; color: %2; border: none; padding: 6px 18px; }").arg(BORDER, TEXT));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);

    // Has to come last, because the size is taken from the content added above.
    center_on(main_window);
}

void HelpDialog::_row(QGridLayout* grid, int row, const QString& label, const QString& link_text, const QUrl& url)
{
    QLabel* caption = text_label(this, label + QLatin1Char(':'), ui_font_exact(kFontSize), MUTED);
    // Twenty average characters in the caption's own font, so the links start at the same place
    // whatever the length of the translated captions. With an average of 8 px that is 160 px.
    caption->setFixedWidth(caption->fontMetrics().averageCharWidth() * 20);
    grid->addWidget(caption, row, 0, Qt::AlignLeft);

    const QString look = QStringLiteral("background: %1; color: %2; text-decoration: underline;");
    auto* link = new ClickableLabel(link_text, look.arg(CARD, ACCENT), look.arg(CARD, ACCENT2), this);
    link->setFont(ui_font_exact(kFontSize));
    // The address is copied into the lambda because `url` is a reference to the caller's
    // temporary, gone by the time of a click. dialogs_ is only a reference too, so its object must
    // outlive the dialog.
    connect(link, &ClickableLabel::clicked, this, [this, url] { dialogs_.open_url(url); });
    grid->addWidget(link, row, 1, Qt::AlignLeft);
    links_.append({link, url});
}

void HelpDialog::center_on(const QWidget* main_window)
{
    // Sizing comes before placing; centred by an older size, the dialog would end up off the
    // middle.
    adjustSize();
    app::centre_over(this, main_window);
}

void _show_help_dialog(UserDialogs& dialogs, QWidget* main_window)
{
    // The dialog lives on the stack, so run_modal() must not return before it has ended. Its
    // destructor also takes it off the main window's list of children.
    HelpDialog dlg(dialogs, main_window);
    dialogs.run_modal(dlg);
}

} // namespace selvane::app
