#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace selvane {
class PreviewPlayer;
}

namespace selvane::app {

// The player row under the tag form: Play/Pause, Stop and the position, or
// the notice when this run has no playback. It only shows the player's state.
class PlayerRow : public QWidget {
    Q_OBJECT
public:
    PlayerRow(PreviewPlayer& player, QWidget* parent);

    QPushButton* play_button() const { return play_; }
    QPushButton* stop_button() const { return stop_; }
    QLabel* position_label() const { return position_; }
    QLabel* notice() const { return notice_; }

private:
    void redraw();

    PreviewPlayer& player_;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* notice_ = nullptr;
};

} // namespace selvane::app
