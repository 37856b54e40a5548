/*
 * Turns the palette and the platform table into what Qt draws with: fonts, one application-wide
 * style sheet, and a proxy over Fusion that paints radio dots and check marks. The table of button
 * styles feeds both the single colour lookup and the sheet, where each row becomes three rules
 * selected by a widget property. _setup_style joins the parts on the running application, so the
 * QApplication has to exist before it is called.
 */
#include "app/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace selvane::app {

namespace {

#ifdef Q_OS_WIN
// Prefix, font size, horizontal padding, vertical padding. These sizes go into the sheet as they
// stand, without _FS, so the difference between platforms has to be in the numbers themselves.
constexpr ButtonFamily kRegular{"", 15, 12, 7};
constexpr ButtonFamily kSmall{"Sm", 13, 5, 3};
constexpr ButtonFamily kMedium{"Md", 12, 8, 5};
#else
constexpr ButtonFamily kRegular{"", 19, 16, 9};
constexpr ButtonFamily kSmall{"Sm", 15, 8, 5};
constexpr ButtonFamily kMedium{"Md", 16, 12, 7};
#endif

// One row per value of the btnstyle property. The two disabled colours may be null here;
// button_colours puts the defaults in.
struct StyleRow {
    const char* name;
    const char* background;
    const char* text;
    const char* hover;
    const char* disabled_background; // nullptr: BORDER
    const char* disabled_text;       // nullptr: MUTED
};

// Every button style with its family prefix; hover and disabled colours are
// part of the look, not decoration.
const StyleRow kStyles[] = {
    {"Primary", ACCENT, "#FFFFFF", "#163D8A", nullptr, nullptr},
    {"Secondary", CARD, TEXT, BORDER, nullptr, nullptr},
    {"Teal", ACCENT2, "#FFFFFF", "#8A2E08", nullptr, nullptr},
    {"Amber", ACCENT3, "#FFFFFF", "#5A2298", nullptr, nullptr},
    {"Ghost", SURFACE, MUTED, CARD, nullptr, nullptr},
    {"SmPrimary", ACCENT, "#FFFFFF", "#163D8A", nullptr, nullptr},
    {"SmSecondary", CARD, TEXT, BORDER, nullptr, nullptr},
    {"SmTeal", ACCENT2, "#FFFFFF", "#8A2E08", nullptr, nullptr},
    {"SmAmber", ACCENT3, "#FFFFFF", "#5A2298", nullptr, nullptr},
    {"SmGhost", CARD, TEXT, BORDER, nullptr, nullptr},
    {"SmGreen", "#1A8A3A", "#ffffff", "#146630", "#1A5A28", "#7FBF7F"},
    {"MdSecondary", CARD, TEXT, BORDER, nullptr, nullptr},
    {"MdTeal", ACCENT2, "#FFFFFF", "#8A2E08", nullptr, nullptr},
    {"MdNavy", "#1E55BB", "#FFFFFF", "#163D8A", nullptr, nullptr},
};

// Only the first two letters decide. "SmGreen" gives "Sm", while "Primary" gives an empty string
// and so the regular family. A regular style must therefore not have a name that begins with Sm or
// Md.
QString family_prefix(const QString& style)
{
    if (style.startsWith(QLatin1String("Sm")))
        return QStringLiteral("Sm");
    if (style.startsWith(QLatin1String("Md")))
        return QStringLiteral("Md");
    return {};
}

// Sizes are given in macOS points, where a point is one logical pixel. Other
// Unix desktops count points at 96 dpi, which would make every text a third
// larger than designed, so there the size is taken in pixels.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
constexpr bool kSizesInPixels = true;
#else
constexpr bool kSizesInPixels = false;
#endif

void set_size(QFont& f, int size)
{
    if (kSizesInPixels)
        f.setPixelSize(size);
    else
        f.setPointSize(size);
}

// Picks the same unit as set_size, so that 14 in the sheet and 14 in a QFont come out equally
// large.
QString css_size(int size)
{
    return QString::number(size) + QLatin1String(kSizesInPixels ? "px" : "pt");
}

// Fusion draws the radio dot and the check mark in a translucent text colour.
// The theme wants them in ACCENT, and a disabled indicator in the disabled
// colours (MUTED on BORDER), so Fusion draws the empty indicator and the mark
// is painted here.
class IndicatorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Works in two passes: Fusion draws a copy of the option with State_On cleared, then the mark
    // is painted on top if the original was on. Other primitives and partly checked boxes
    // (State_NoChange) go to Fusion unchanged.
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt);
        const bool radio = pe == PE_IndicatorRadioButton;
        if (!button || !(radio || pe == PE_IndicatorCheckBox) || (button->state & State_NoChange)) {
            QProxyStyle::drawPrimitive(pe, opt, p, w);
            return;
        }
        const bool enabled = button->state & State_Enabled;
        // The option is const and still needed for its real state below, so the changes go into a
        // copy.
        QStyleOptionButton empty(*button);
        empty.state &= ~State_On;
        if (!enabled)
            empty.palette.setColor(QPalette::Base, QColor(BORDER));
        QProxyStyle::drawPrimitive(pe, &empty, p, w);
        if (!(button->state & State_On))
            return;

        const QColor mark(enabled ? ACCENT : MUTED);
        const QRect r = button->rect;
        // The painter belongs to the caller, so the render hint, pen and brush set below are
        // undone by restore.
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        if (radio) {
            // Fusion's ring, with the dot at its proportion.
            const QPointF centre = r.center() + QPoint(1, 1);
            // An even width counts as the next odd one: 14 and 15 both give 15 / 2 - 1 = 6.5. The
            // dot's radius is then 6.5 / 2.2, about 2.95.
            const qreal ring = (r.width() + (r.width() + 1) % 2) / 2.0 - 1;
            p->setPen(Qt::NoPen);
            p->setBrush(mark);
            p->drawEllipse(centre, ring / 2.2, ring / 2.2);
        } else {
            // The tick is built from the origin and scales with the height alone, so the box is
            // taken to be square. For a height of 15, h is 14 and pad is 2.82: the stroke runs
            // from (4.36, 6.58) down to (7, 11.18) and up to (11.18, 2.82).
            const qreal h = r.height() - 1;
            const qreal pad = 1 + h * 0.13;
            QPainterPath tick;
            tick.moveTo(pad + h * 0.11, h * 0.47);
            tick.lineTo(h * 0.5, h - pad);
            tick.lineTo(h - pad, pad);
            // The line is 2 wide up to a height of 15 and grows with the box beyond that.
            p->setPen(QPen(mark, qMax<qreal>(2.0, h / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick.translated(QPointF(r.topLeft()) + QPointF(0.5, 0.5)));
        }
        p->restore();
    }
};

} // namespace

// Any prefix other than "Sm" and "Md" falls through to the regular family; there is no error
// result.
ButtonFamily button_family(const QString& prefix)
{
    if (prefix == QLatin1String("Sm"))
        return kSmall;
    if (prefix == QLatin1String("Md"))
        return kMedium;
    return kRegular;
}

QFont ui_font_exact(int size, bool bold)
{
    QFont f(QString::fromLatin1(FONT_UI));
    set_size(f, size);
    f.setBold(bold);
    return f;
}

QFont ui_font(int size, bool bold)
{
    // With the Windows offset of -2 a requested 14 becomes 12; elsewhere it stays 14.
    return ui_font_exact(size + _FS, bold);
}

QFont mono_font(int size)
{
    QFont f(QString::fromLatin1(FONT_MONO));
    // Steers Qt towards another fixed-width family where FONT_MONO is not installed.
    f.setStyleHint(QFont::Monospace);
    set_size(f, size + _FS);
    return f;
}

// Compares names exactly, including case. On a match all five fields are filled, with BORDER and
// MUTED in place of null disabled colours; for an unknown name `out` is left as it was. `out` must
// not be null.
bool button_colours(const QString& style, ButtonColours* out)
{
    for (const StyleRow& row : kStyles) {
        if (style != QLatin1String(row.name))
            continue;
        out->background = QString::fromLatin1(row.background);
        out->text = QString::fromLatin1(row.text);
        out->hover = QString::fromLatin1(row.hover);
        out->disabled_background = QString::fromLatin1(row.disabled_background ? row.disabled_background : BORDER);
        out->disabled_text = QString::fromLatin1(row.disabled_text ? row.disabled_text : MUTED);
        return true;
    }
    return false;
}

QString style_sheet()
{
    QString s;
    const auto add = [&s](const QString& text) { s += text + QLatin1Char('\n'); };
    const QString ui = QString::fromLatin1(FONT_UI);

    // QWidget matches every widget class and weighs the same as the other plain type selectors,
    // where the later rule wins. This rule therefore has to stay first, or it would paint over the
    // ones below, such as the transparent label background.
    add(QStringLiteral("QWidget { background: %1; color: %2; selection-background-color: %3; "
                       "selection-color: #FFFFFF; }")
            .arg(BG, TEXT, SEL_BG));
    add(QStringLiteral("QLabel { background: transparent; }"));

    for (const StyleRow& row : kStyles) {
        const QString name = QString::fromLatin1(row.name);
        const ButtonFamily fam = button_family(family_prefix(name));
        ButtonColours c;
        button_colours(name, &c);
        // Matches the dynamic property that styled_button sets, so the names in kStyles are also
        // the values that buttons must carry.
        const QString sel = QStringLiteral("QPushButton[btnstyle=\"%1\"]").arg(name);
        // The first arg call fills %1 to %4 together; each single call after it takes the lowest
        // number left. Their order must stay font size, vertical padding, horizontal padding: a
        // regular button on Windows gets 15pt and "7px 12px".
        add(QStringLiteral("%1 { background: %2; color: %3; border: none; outline: none; "
                           "font-family: \"%4\"; font-size: %5; padding: %6px %7px; }")
                .arg(sel, c.background, c.text, ui)
                .arg(css_size(fam.font_size))
                .arg(fam.pad_y)
                .arg(fam.pad_x));
        add(QStringLiteral("%1:hover { background: %2; }").arg(sel, c.hover));
        add(QStringLiteral("%1:disabled { background: %2; color: %3; }")
                .arg(sel, c.disabled_background, c.disabled_text));
    }

    add(QStringLiteral("QProgressBar { background: %1; border: none; max-height: 6px; min-height: 6px; }"
                       "QProgressBar::chunk { background: %2; }")
            .arg(SURFACE, ACCENT));
    // Giving add-line and sub-line no size removes the arrow buttons at the ends of the bar.
    add(QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; border: none; margin: 0; }"
                       "QScrollBar:horizontal { background: %1; height: 12px; border: none; margin: 0; }"
                       "QScrollBar::handle { background: %2; border: none; min-height: 24px; min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { background: %1; border: none; "
                       "width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: %1; }")
            .arg(SURFACE, CARD));
    add(QStringLiteral("QTreeView, QListView, QTableView { background: %1; color: %2; border: none; "
                       "selection-background-color: %3; selection-color: #FFFFFF; }"
                       "QTreeView::item { height: 22px; }"
                       "QHeaderView::section { background: %4; color: %5; border: none; padding: 4px; }")
            .arg(SURFACE, TEXT, ACCENT, CARD, MUTED));
    // The size is written straight into the sheet and does not pass through ui_font, so _FS is
    // added here by hand.
    add(QStringLiteral("QRadioButton, QCheckBox { background: %1; color: %2; outline: none; "
                       "font-family: \"%3\"; font-size: %4; }")
            .arg(SURFACE, TEXT, ui, css_size(16 + _FS)));
    add(QStringLiteral("QRadioButton:disabled, QCheckBox:disabled { color: %1; }").arg(MUTED));
    add(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 6px; }"
                       "QLineEdit:focus { background: %4; border: 1px solid %5; }")
            .arg(FIELD, TEXT, BORDER, CARD, ACCENT));
    // The popup's selection colours are the same as its normal ones, so the sheet does not set the
    // selected entry apart.
    add(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 6px; }"
                       "QComboBox:focus { background: %4; border: 1px solid %5; }"
                       "QComboBox:hover { background: %4; }"
                       "QComboBox::drop-down { background: %4; border: none; width: 18px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %1; "
                       "selection-color: %2; }")
            .arg(FIELD, TEXT, BORDER, CARD, ACCENT));
    add(QStringLiteral("QMenuBar { background: %1; color: %2; border: none; }"
                       "QMenuBar::item:selected { background: %3; color: #FFFFFF; }"
                       "QMenu { background: %1; color: %2; border: none; }"
                       "QMenu::item:selected { background: %3; color: #FFFFFF; }")
            .arg(CARD, TEXT, ACCENT));
    return s;
}

void _setup_style()
{
    // The application takes ownership of the proxy style, and the proxy takes ownership of the
    // Fusion style inside it.
    QApplication::setStyle(new IndicatorStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // The palette serves drawing that reads palette roles instead of the sheet, such as the empty
    // indicators that IndicatorStyle leaves to Fusion.
    QPalette p;
    p.setColor(QPalette::Window, QColor(BG));
    p.setColor(QPalette::WindowText, QColor(TEXT));
    p.setColor(QPalette::Base, QColor(FIELD));
    p.setColor(QPalette::AlternateBase, QColor(SURFACE));
    p.setColor(QPalette::Text, QColor(TEXT));
    p.setColor(QPalette::Button, QColor(CARD));
    p.setColor(QPalette::ButtonText, QColor(TEXT));
    p.setColor(QPalette::Highlight, QColor(ACCENT));
    p.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#FFFFFF")));
    p.setColor(QPalette::Mid, QColor(BORDER));
    p.setColor(QPalette::Dark, QColor(BORDER));
    QApplication::setPalette(p);
    // Entries, combo boxes and menus without a font of their own.
    QApplication::setFont(ui_font(14));
    qApp->setStyleSheet(style_sheet());
}

} // namespace selvane::app
