#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <functional>
#include <utility>

class QDialog;
class QFrame;
class QListWidget;
class QPlainTextEdit;
class QVBoxLayout;

namespace selvane::app {

// A flat themed button. `style` is a style name of the theme ("Primary",
// "Secondary", "Teal", "Amber", "Ghost"); `_sbtn` prefixes it with "Sm".
QPushButton* _btn(QWidget* parent, const QString& text, std::function<void()> command,
                  const QString& style = QStringLiteral("Secondary"), bool enabled = true);
QPushButton* _sbtn(QWidget* parent, const QString& text, std::function<void()> command,
                   const QString& style = QStringLiteral("Secondary"), bool enabled = true);
// Any named style, e.g. "MdSecondary".
QPushButton* styled_button(QWidget* parent, const QString& text, std::function<void()> command, const QString& style,
                           bool enabled = true);

// Places a dialog, at the size it has now, centred over the main window
// (position only); nothing without a main window.
void centre_over(QWidget* dialog, const QWidget* main_window);

// The closing row of a confirmation dialog: `confirm_text` in `confirm_style`
// and Cancel (Ghost) 10 px to its right, 20 px from the sides, 18 px above the
// bottom; the first accepts the dialog, the second rejects it.
std::pair<QPushButton*, QPushButton*> add_confirm_row(QDialog* dialog, QVBoxLayout* outer,
                                                      const QString& confirm_text, const QString& confirm_style);

// A modal dialog's title, object name and `BG` background.
void style_dialog(QDialog* dialog, const QString& object_name, const QString& title);

// The top of a modal dialog with a heading: window title, `BG` background and
// the heading in the bold UI font 21, 20 px from the sides and 16 px above and
// below. Returns the dialog's outer column (no margins, no spacing) and the
// heading.
std::pair<QVBoxLayout*, QLabel*> heading_dialog(QDialog* dialog, const QString& object_name, const QString& title,
                                                const QString& heading);

// A heading row: 3-px accent bar, 10 px gap, bold UI font 20; 10 px below.
QWidget* _section_label(QWidget* parent, const QString& text);

// A label in the given font and colour.
QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const char* colour);
// A long hint wrapped at the platform's wrap width (no wrapping where it is 0).
QLabel* wrapped_label(QWidget* parent, const QString& text, const QFont& font, const char* colour);

// Fills `host` with a frameless area that scrolls up and down only, and
// returns its content widget, named `name` and painted `background`; the
// content takes the area's width and at least its height.
// The height at which a list shows `rows` rows whole: the horizontal scroll
// bar, when a row is wider than `width`, is added below them rather than laid
// over the last one.
int list_height_for_rows(const QListWidget* list, int rows, int width);
// The same for a text without line wrapping, `lines` lines tall: room for
// the horizontal scroll bar is always kept.
int text_height_for_lines(const QPlainTextEdit* text, int lines);

QWidget* vertical_scroller(QWidget* host, const QString& name, const char* background);

// A solid block of one colour, e.g. accent strips and 1-px lines.
QFrame* colour_block(QWidget* parent, const char* colour, int width = -1, int height = -1);

// A one-line label that gives way when its row is too narrow: it shrinks to
// "…" at the least, shows as much of its text as fits with "…" at the end,
// and then carries the whole text as its tooltip.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(const QString& text, const QFont& font, const char* colour, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // What the label shows at its current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

// A label that acts as a button or link: hand cursor, one look while the
// pointer is over it and another otherwise, and a click action.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    // The two style sheets hold the label's whole look in each state.
    ClickableLabel(const QString& text, QString normal_css, QString hover_css, QWidget* parent = nullptr);
    void set_hovered(bool hovered);
    bool hovered() const { return hovered_; }
    void click() { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void restyle();
    QString normal_css_, hover_css_;
    bool hovered_ = false;
};

} // namespace selvane::app
