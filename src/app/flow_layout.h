#pragma once

#include <QLayout>
#include <QList>

namespace selvane::app {

// A row of widgets that continues on the next line when the width runs out,
// so a narrow window keeps every button in view instead of clipping the row.
// Items keep their size hints; `h_gap` lies between neighbours, `v_gap`
// between lines.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int h_gap, int v_gap);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items (or only measures, without `apply`); returns the height.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int h_gap_;
    int v_gap_;
};

} // namespace selvane::app
