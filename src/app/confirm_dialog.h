#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace selvane::app {

// A question before a writer starts: the message (UI font 16, 24 px at the
// sides, 20 above and below) and the confirm (Primary) and Cancel (Ghost)
// buttons; only the first continues. Modal, fixed in size, centred over the
// main window.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& object_name, const QString& title, const QString& message,
                  const QString& confirm_text, QWidget* main_window);
    QLabel* message() const { return message_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QLabel* message_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace selvane::app
