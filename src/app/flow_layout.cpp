/*
 * Places items from left to right and starts a new line when the next one would pass the right
 * edge. arrange() does the walk both for measuring and for placing, so the height reported for a
 * width matches what setGeometry() then lays out. The layout owns its items.
 */
#include "app/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace selvane::app {

FlowLayout::FlowLayout(QWidget* parent, int h_gap, int v_gap) : QLayout(parent), h_gap_(h_gap), v_gap_(v_gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() answers null once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself to its parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest single item: everything else can wrap.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One line with everything side by side.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width ? h_gap_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In a 100 px area with a gap of 10, two 45 px
        // items end at exactly 100 and share a line; two of 50 would reach 110, so the second
        // wraps. The first item of a line stays put even when it is too wide.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += line_height + v_gap_;
            line_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + h_gap_;
        line_height = std::max(line_height, hint.height());
    }
    const QMargins m = contentsMargins();
    // y already contains the top margin, so only the bottom one is added.
    return y + line_height - rect.y() + m.bottom();
}

} // namespace selvane::app
