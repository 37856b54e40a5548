#pragma once

#include <QLabel>
#include <QWidget>

namespace selvane::app {

// The bar between the pages and the bottom area; dragging it resizes the
// bottom area between 80 and 700 px, upwards making the log larger.
class LogGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 80;
    static constexpr int kMaxHeight = 700;

    LogGrip(QWidget* bottom_area, QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }

    // The drag itself, in global vertical positions.
    void begin_drag(int global_y);
    void drag_to(int global_y);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void set_hovered(bool hovered);

    QWidget* bottom_;
    QLabel* dots_;
    int press_y_ = 0;
    int press_height_ = 0;
    bool hovered_ = false;
};

} // namespace selvane::app
