/*
 * Turns a vertical mouse drag into a new fixed height for the bottom area. A press records the
 * pointer and the height, and each move is worked out from these two values, so rounding and
 * clamping do not add up over the drag.
 */
#include "app/log_grip.h"

#include "app/theme.h"
#include "app/widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>

namespace selvane::app {

LogGrip::LogGrip(QWidget* bottom_area, QWidget* parent) : QWidget(parent), bottom_(bottom_area)
{
    setObjectName(QStringLiteral("logGrip"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(14);
    setCursor(Qt::SizeVerCursor);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    dots_ = text_label(this, QStringLiteral("• • •"), ui_font(13), TEXT);
    dots_->setAlignment(Qt::AlignCenter);
    // The text passes mouse events to the grip, so pointing at it counts as the grip.
    dots_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(dots_);
    set_hovered(false);
}

void LogGrip::set_hovered(bool hovered)
{
    hovered_ = hovered;
    setStyleSheet(QStringLiteral("#logGrip { background: %1; }").arg(hovered ? SURFACE : CARD));
}

void LogGrip::begin_drag(int global_y)
{
    // Global positions, because the grip itself moves as the area is resized and local ones would
    // shift with it.
    press_y_ = global_y;
    press_height_ = bottom_->height();
}

void LogGrip::drag_to(int global_y)
{
    // Pressed at 500 with a height of 200, a move to 450 gives 250; a move to 900 gives -200,
    // which is held at kMinHeight.
    bottom_->setFixedHeight(std::clamp(press_height_ + (press_y_ - global_y), kMinHeight, kMaxHeight));
}

void LogGrip::enterEvent(QEnterEvent* e)
{
    set_hovered(true);
    QWidget::enterEvent(e);
}

void LogGrip::leaveEvent(QEvent* e)
{
    set_hovered(false);
    QWidget::leaveEvent(e);
}

void LogGrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        begin_drag(qRound(e->globalPosition().y()));
}

void LogGrip::mouseMoveEvent(QMouseEvent* e)
{
    // A move event names no single button, so the ones held down are tested.
    if (e->buttons() & Qt::LeftButton)
        drag_to(qRound(e->globalPosition().y()));
}

} // namespace selvane::app
