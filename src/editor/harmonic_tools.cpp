#include "editor/harmonic_tools.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/file_panel.h"
#include "i18n/catalogue.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace selvane::app {

namespace {

constexpr int kSide = 600;

// Two centred lines around a point, the point cut down to whole pixels.
void centred_text(QPainter& p, const QPointF& at, const QString& text)
{
    const int x = static_cast<int>(std::floor(at.x()));
    const int y = static_cast<int>(std::floor(at.y()));
    const QRect box(x - 60, y - 30, 120, 60);
    p.drawText(box, Qt::AlignCenter, text);
}

void badge(QPainter& p, const QPointF& at, int count)
{
    p.setPen(QPen(QColor(Qt::white), 1));
    p.setBrush(QColor(QLatin1String(ACCENT)));
    p.drawEllipse(at, wheel::BADGE_RADIUS, wheel::BADGE_RADIUS);
    p.setPen(QColor(Qt::white));
    centred_text(p, at, QString::number(count));
}

} // namespace

WheelCanvas::WheelCanvas(WheelCounts counts, QWidget* parent) : QWidget(parent), counts_(std::move(counts))
{
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WheelCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor bg = QColor(QLatin1String(BG));
    p.fillRect(rect(), bg);
    const QPointF c(wheel::CENTRE, wheel::CENTRE);
    const QRectF outer(c.x() - wheel::OUTER, c.y() - wheel::OUTER, 2 * wheel::OUTER, 2 * wheel::OUTER);
    const QRectF inner(c.x() - wheel::INNER, c.y() - wheel::INNER, 2 * wheel::INNER, 2 * wheel::INNER);
    const QFont label_font = ui_font(11, true);

    for (int n = 1; n <= 12; ++n) {
        const QString ring = QString::fromLatin1(SECTOR_COLORS[static_cast<size_t>(n - 1)]);
        // Qt counts sixteenths of a degree, counter-clockwise; the sector
        // runs clockwise from its start.
        const int start = static_cast<int>(wheel::sector_start(n) * 16);
        const int span = -30 * 16;
        p.setPen(QPen(bg, 2));
        const QString disc = _lighten(ring, 0.35);
        p.setBrush(QColor(ring));
        p.drawPie(outer, start, span);
        p.setBrush(QColor(disc));
        p.drawPie(inner, start, span);

        const double middle = wheel::middle_direction(n);
        const MusicalKey major = MusicalKey::from_camelot(n, false);
        const MusicalKey minor = MusicalKey::from_camelot(n, true);
        p.setFont(label_font);
        // Each label in whichever of dark and white reads on its sector.
        p.setPen(QColor(text_colour_on(ring, QLatin1String(TEXT))));
        centred_text(p, wheel::point_at(wheel::RING_LABEL, middle),
                     major.to_camelot() + QLatin1Char('\n') + major.to_musical());
        p.setPen(QColor(text_colour_on(disc, QLatin1String(TEXT))));
        centred_text(p, wheel::point_at(wheel::DISC_LABEL, middle),
                     minor.to_camelot() + QLatin1Char('\n') + minor.to_musical());

        const double badge_dir = middle + wheel::BADGE_OFFSET;
        if (const int b = counts_.by_code.value(major.to_camelot()); b > 0)
            badge(p, wheel::point_at(wheel::RING_LABEL, badge_dir), b);
        if (const int a = counts_.by_code.value(minor.to_camelot()); a > 0)
            badge(p, wheel::point_at(wheel::DISC_LABEL, badge_dir), a);
    }

    p.setPen(QPen(QColor(QLatin1String(BORDER)), 1));
    p.setBrush(QColor(QLatin1String(CARD)));
    p.drawEllipse(c, wheel::CENTRE_RADIUS, wheel::CENTRE_RADIUS);
    p.setPen(QColor(QLatin1String(MUTED)));
    p.setFont(ui_font(11));
    centred_text(p, c, _(QStringLiteral("camelot_center")));
}

CamelotWheelWindow::CamelotWheelWindow(WheelCounts counts, QWidget* main_window)
    : QWidget(main_window, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's title is the wheel's name in every language.
    setWindowTitle(QStringLiteral("Camelot Wheel"));
    setObjectName(QStringLiteral("camelotWheel"));
    setStyleSheet(QStringLiteral("#camelotWheel { background: %1; }").arg(BG));
    setAttribute(Qt::WA_StyledBackground);
    resize(640, 700);
    if (main_window) {
        const QRect g = main_window->geometry();
        move(g.x() + (g.width() - kSide) / 2, g.y() + (g.height() - kSide) / 2);
    }

    const int with_key = counts.with_key;
    const int without_key = counts.without_key;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(0);
    auto* top = new QHBoxLayout;
    canvas = new WheelCanvas(std::move(counts), this);
    top->addStretch(1);
    top->addWidget(canvas);
    top->addStretch(1);
    col->addLayout(top, 1);
    col->addSpacing(8);
    legend = text_label(this,
                        _(QStringLiteral("camelot_legend"),
                          {{QStringLiteral("with_key"), QString::number(with_key)},
                           {QStringLiteral("without_key"), QString::number(without_key)}}),
                        ui_font(14), MUTED);
    col->addWidget(legend, 0, Qt::AlignLeft);
    col->addSpacing(6);
    close_btn = _sbtn(this, _(QStringLiteral("btn_close")), [this] { close(); });
    col->addWidget(close_btn, 0, Qt::AlignLeft);
}

HarmonicTools::HarmonicTools(AppContext& ctx, FilePanel* panel) : QObject(ctx.window), ctx_(ctx), panel_(panel)
{
    ctx_.state._id3_camelot_wheel = [this] { _id3_camelot_wheel(); };
    ctx_.state._id3_harmonic_sort = [this] { _id3_harmonic_sort(); };
}

void HarmonicTools::_id3_camelot_wheel()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty())
        return;
    auto* window = new CamelotWheelWindow(wheel_counts(s._id3_list.files(), s._id3_tags.source()), ctx_.window);
    wheels_.append(window);
    window->show();
}

QList<CamelotWheelWindow*> HarmonicTools::wheels() const
{
    QList<CamelotWheelWindow*> open;
    for (const QPointer<CamelotWheelWindow>& w : wheels_)
        if (w)
            open << w.data();
    return open;
}

void HarmonicTools::_id3_harmonic_sort()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty())
        return;
    s._id3_list.replace(harmonic_order(s._id3_list.files(), s._id3_tags.source()));
    // The Camelot choice shows the loaded list in its own order; choosing it
    // again would not announce a change, so the list is then rebuilt here.
    QComboBox* sort = panel_ ? panel_->sort_combo : nullptr;
    const int camelot = static_cast<int>(SortOption::Camelot);
    if (sort && sort->currentIndex() != camelot) {
        sort->setCurrentIndex(camelot);
    } else {
        s._id3_list.set_sort(SortOption::Camelot);
        if (s._id3_apply_filter_sort)
            s._id3_apply_filter_sort();
    }
    if (s._info_refresh)
        s._info_refresh();
    ctx_.output.append_now(_(QStringLiteral("log_harmonic_sort_done")));
}

} // namespace selvane::app
