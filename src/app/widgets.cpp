/*
 * Builds the labels, buttons, dialog parts and scrollers that pages share, with fonts and colours
 * from the theme. Most functions create a widget under the given parent, which owns it, and return
 * it for the caller to place. Buttons get their colours from the application sheet through a
 * property, while labels, colour blocks and dialogs carry a small sheet of their own. The label
 * classes add wrapping, shortening and mouse handling.
 */
#include "app/widgets.h"

#include "app/theme.h"
#include "i18n/catalogue.h"

#include <QDialog>

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvane::app {

QPushButton* styled_button(QWidget* parent, const QString& text, std::function<void()> command, const QString& style,
                           bool enabled)
{
    auto* b = new QPushButton(text, parent);
    // Selects the rule in the application sheet. Qt does not re-evaluate property selectors when a
    // property changes later, so switching the style of a polished button also needs a repolish.
    b->setProperty("btnstyle", style);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setEnabled(enabled);
    // An empty command is allowed and leaves the button unconnected; calling an empty
    // std::function would throw.
    if (command)
        QObject::connect(b, &QPushButton::clicked, b, [cmd = std::move(command)] { cmd(); });
    return b;
}

QPushButton* _btn(QWidget* parent, const QString& text, std::function<void()> command, const QString& style,
                  bool enabled)
{
    return styled_button(parent, text, std::move(command), style, enabled);
}

// Takes the style name without its prefix: "Green" becomes "SmGreen".
QPushButton* _sbtn(QWidget* parent, const QString& text, std::function<void()> command, const QString& style,
                   bool enabled)
{
    return styled_button(parent, text, std::move(command), QStringLiteral("Sm") + style, enabled);
}

void centre_over(QWidget* dialog, const QWidget* main_window)
{
    if (!main_window)
        return;
    // Uses the dialog's present size, so it must be sized before this call. With the main window
    // at x 100 and 1000 wide, a dialog 400 wide lands at 100 + 300 = 400.
    const QRect m = main_window->geometry();
    dialog->move(m.x() + (m.width() - dialog->width()) / 2, m.y() + (m.height() - dialog->height()) / 2);
}

void style_dialog(QDialog* dialog, const QString& object_name, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setObjectName(object_name);
    // The id selector keeps the background on the dialog itself; a rule without a selector would
    // also reach its children.
    dialog->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(object_name, QLatin1String(BG)));
}

// The returned layout has no margins or spacing, so content added below the heading has to bring
// its own.
std::pair<QVBoxLayout*, QLabel*> heading_dialog(QDialog* dialog, const QString& object_name, const QString& title,
                                                const QString& heading)
{
    style_dialog(dialog, object_name, title);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QLabel* label = text_label(dialog, heading, ui_font(21, true), TEXT);
    // A style sheet decides a label's own margins, so the padding is the
    // layout's.
    auto* heading_row = new QHBoxLayout;
    heading_row->setContentsMargins(20, 16, 20, 16);
    heading_row->addWidget(label, 0, Qt::AlignLeft);
    outer->addLayout(heading_row);
    return {outer, label};
}

// Appends to the end of `outer`, so it is called after the dialog's content has been added. The
// buttons close the dialog through accept and reject.
std::pair<QPushButton*, QPushButton*> add_confirm_row(QDialog* dialog, QVBoxLayout* outer,
                                                      const QString& confirm_text, const QString& confirm_style)
{
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->setSpacing(10);
    QPushButton* confirm = _btn(dialog, confirm_text, [dialog] { dialog->accept(); }, confirm_style);
    QPushButton* cancel = _btn(
        dialog, _(QStringLiteral("btn_cancel")), [dialog] { dialog->reject(); }, QStringLiteral("Ghost"));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->addSpacing(18);
    return {confirm, cancel};
}

int list_height_for_rows(const QListWidget* list, int rows, int width)
{
    // An empty list reports -1 for row 0, so the font height stands in. The other rows are taken
    // to be as high as the first: 5 rows of 18 with a frame of 1 give 92.
    const int row = std::max(list->sizeHintForRow(0), list->fontMetrics().height());
    int height = rows * row + 2 * list->frameWidth();
    // Reckons with a visible vertical bar. If the widest entry does not fit beside it, a
    // horizontal bar would cover part of the last row, so its height is added.
    const int room = width - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width();
    if (list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && list->sizeHintForColumn(0) > room)
        height += list->horizontalScrollBar()->sizeHint().height();
    return height;
}

// Room for the horizontal bar is included whether or not it shows. Three lines of 16 with a
// document margin of 4 and a frame of 1 give 58 plus the bar.
int text_height_for_lines(const QPlainTextEdit* text, int lines)
{
    const double margins = 2 * text->document()->documentMargin();
    return lines * text->fontMetrics().lineSpacing() + int(std::ceil(margins)) + 2 * text->frameWidth() +
           text->horizontalScrollBar()->sizeHint().height();
}

// Returns the empty content widget, to which the caller gives a layout. The host must not have a
// layout yet, since one is installed here.
QWidget* vertical_scroller(QWidget* host, const QString& name, const char* background)
{
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(name);
    content->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, QLatin1String(background)));
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return content;
}

QWidget* _section_label(QWidget* parent, const QString& text)
{
    auto* row = new QWidget(parent);
    // Without a selector this rule also reaches the children, which is why the bar and the label
    // set backgrounds of their own.
    row->setStyleSheet(QStringLiteral("background: %1;").arg(BG));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 10);
    lay->setSpacing(10);
    lay->addWidget(colour_block(row, ACCENT, 3));
    lay->addWidget(text_label(row, text, ui_font(20, true), TEXT));
    lay->addStretch(1);
    return row;
}

QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const char* colour)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

namespace {

// A word-wrapped label with a maximum width: a vertical layout asks for its
// height at the layout's full width, which would count too few lines.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Offered 1200 with a maximum of 900, the height is worked out for 900, the width the text
    // really gets.
    int heightForWidth(int w) const override { return QLabel::heightForWidth(std::min(w, maximumWidth())); }
};

}  // namespace

QLabel* wrapped_label(QWidget* parent, const QString& text, const QFont& font, const char* colour)
{
    QLabel* l = new WrapLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A _WRAP of 0, as on Windows, means neither wrapping nor a width limit.
    if (_WRAP > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(_WRAP);
    }
    return l;
}

// A negative width or height leaves that dimension to the layout.
QFrame* colour_block(QWidget* parent, const char* colour, int width, int height)
{
    auto* f = new QFrame(parent);
    f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour));
    if (width >= 0)
        f->setFixedWidth(width);
    if (height >= 0)
        f->setFixedHeight(height);
    return f;
}

ElidingLabel::ElidingLabel(const QString& text, const QFont& font, const char* colour, QWidget* parent)
    : QLabel(text, parent)
{
    setFont(font);
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
}

// QLabel would ask for the whole text's width as its minimum, and a layout would then not make it
// narrow enough to shorten. Room for the ellipsis is enough here.
QSize ElidingLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

QString ElidingLabel::shown_text() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Replaces QLabel's painting altogether, so the text is drawn as plain text. text() keeps the full
// string; only the drawn copy is cut.
void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    // The full text becomes the tooltip only while it is cut; an empty string removes the tip.
    setToolTip(shown_text() == text() ? QString() : text());
}

ClickableLabel::ClickableLabel(const QString& text, QString normal_css, QString hover_css, QWidget* parent)
    : QLabel(text, parent), normal_css_(std::move(normal_css)), hover_css_(std::move(hover_css))
{
    setCursor(Qt::PointingHandCursor);
    restyle();
}

// The enter and leave handlers both go through here, so the flag and the sheet change together.
void ClickableLabel::set_hovered(bool hovered)
{
    hovered_ = hovered;
    restyle();
}

void ClickableLabel::restyle()
{
    setStyleSheet(hovered_ ? hover_css_ : normal_css_);
}

void ClickableLabel::enterEvent(QEnterEvent* e)
{
    set_hovered(true);
    QLabel::enterEvent(e);
}

void ClickableLabel::leaveEvent(QEvent* e)
{
    set_hovered(false);
    QLabel::leaveEvent(e);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the widget where the press began, even after the pointer has left
    // it, so dragging off the label before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(e);
}

} // namespace selvane::app
