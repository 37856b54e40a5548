/*
 * Builds the strip at the top of the window in one pass: the constructor adds the widgets from
 * left to right to a row layout, then turns clicks and language choices into the bar's own
 * signals. It changes no language and opens nothing itself; that is left to whoever connects to
 * the signals. The logo comes from the first file found in a list of places worked out from the
 * executable's folder.
 */
#include "app/header_bar.h"

#include "app/theme.h"
#include "app/widgets.h"
#include "core/app_info.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPalette>

namespace selvane::app {

QStringList logo_candidates(const QString& executable_dir)
{
    // "/usr/bin" gives "/usr/share/selvane/logo.png", provided that folder exists; a path ending
    // in "Contents/MacOS" takes the bundle case without a look at the disk. At most one of the two
    // is listed, ahead of the three general places.
    const QDir exe(executable_dir);
    QStringList c;
    // A packaged macOS application keeps its resources in Contents/Resources.
    if (QDir::cleanPath(executable_dir).endsWith(QLatin1String("Contents/MacOS")))
        c << QDir::cleanPath(exe.filePath(QStringLiteral("../Resources/logo.png")));
    // An installed Linux program keeps its resources in <prefix>/share/selvane.
    else if (QFileInfo(exe.filePath(QStringLiteral("../share/selvane"))).isDir())
        c << QDir::cleanPath(exe.filePath(QStringLiteral("../share/selvane/logo.png")));
    c << QDir::cleanPath(exe.filePath(QStringLiteral("../Frameworks/logo.png")))
      << exe.filePath(QStringLiteral("_internal/logo.png")) << exe.filePath(QStringLiteral("logo.png"));
    return c;
}

QPixmap _load_logo(const QString& executable_dir, int size)
{
    for (const QString& path : logo_candidates(executable_dir)) {
        if (!QFileInfo::exists(path))
            continue;
        // Only the first existing candidate is tried.
        QImageReader reader(path);
        const QImage img = reader.read();
        if (img.isNull())
            return {};
        // The aspect ratio is ignored so that the pixmap is exactly size × size, whatever the
        // shape of the image.
        return QPixmap::fromImage(img.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return {};
}

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("headerBar"));
    // A QWidget subclass paints a style sheet background only with this attribute; the #headerBar
    // selector keeps the colour off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#headerBar { background: %1; }").arg(SIDEBAR));
    setFixedHeight(62);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // No automatic spacing: the gaps in the row are added by hand, so a missing logo leaves no
    // double gap.
    lay->setSpacing(0);

    lay->addWidget(colour_block(this, ACCENT, 4));
    const QPixmap logo = _load_logo(QCoreApplication::applicationDirPath());
    if (!logo.isNull()) {
        lay->addSpacing(10);
        logo_lbl = new QLabel(this);
        logo_lbl->setPixmap(logo);
        lay->addWidget(logo_lbl);
    }
    lay->addSpacing(10);
    lay->addWidget(text_label(this, QStringLiteral("VANTOREL — SELVANE"), ui_font(21, true), TEXT));
    lay->addSpacing(10);
    // The longest subtitles (Russian) would push the version and the buttons
    // out of a 1280-px window; the subtitle gives way instead.
    subtitle_lbl = new ElidingLabel(_(QStringLiteral("header_subtitle")), ui_font(19), MUTED, this);
    lay->addWidget(subtitle_lbl);
    lay->addSpacing(10);
    lay->addWidget(text_label(this, QStringLiteral("v") + QString::fromLatin1(APP_VERSION), ui_font(15), ACCENT));
    lay->addSpacing(10);
    // Takes up the spare width, which pushes what follows to the right edge.
    lay->addStretch(1);

    const QString look = QStringLiteral("background: %1; color: %2; padding: 4px 14px;");
    help_lbl =
        new ClickableLabel(_(QStringLiteral("header_help_btn")), look.arg(BORDER, TEXT), look.arg(ACCENT2, TEXT), this);
    help_lbl->setFont(ui_font(15));
    lay->addWidget(help_lbl, 0, Qt::AlignVCenter);
    lay->addSpacing(6 + 20);
    update_lbl = new ClickableLabel(_(QStringLiteral("header_update_btn")), look.arg(BORDER, TEXT),
                                    look.arg(ACCENT2, TEXT), this);
    update_lbl->setFont(ui_font(15));
    lay->addWidget(update_lbl, 0, Qt::AlignVCenter);
    lay->addSpacing(20);

    lay->addWidget(text_label(this, _(QStringLiteral("lang_label")), ui_font(14), MUTED));
    lay->addSpacing(4);
    lang_box = new QComboBox(this);
    lang_box->setFont(ui_font(14));
    lang_box->addItems(LANGUAGES());
    // A stored code outside the six (whose texts are German) is shown as it
    // stands until another code is picked; the list keeps the six.
    const int current = lang_box->findText(current_lang());
    if (current < 0) {
        lang_box->setPlaceholderText(current_lang());
        QPalette p = lang_box->palette();
        p.setColor(QPalette::PlaceholderText, QColor(TEXT));
        lang_box->setPalette(p);
    }
    // An index of -1 selects nothing, which is what lets the placeholder text show.
    lang_box->setCurrentIndex(current);
    // With the policy below, the box is sized for four characters and not for its entries.
    lang_box->setMinimumContentsLength(4);
    lang_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lay->addWidget(lang_box, 0, Qt::AlignVCenter);
    lay->addSpacing(10);

    connect(help_lbl, &ClickableLabel::clicked, this, &HeaderBar::help_clicked);
    connect(update_lbl, &ClickableLabel::clicked, this, &HeaderBar::update_clicked);
    // activated comes only from the user's choice, so setting the index from code, as above, does
    // not emit language_chosen.
    connect(lang_box, &QComboBox::activated, this, [this](int i) { Q_EMIT language_chosen(lang_box->itemText(i)); });
}

} // namespace selvane::app
