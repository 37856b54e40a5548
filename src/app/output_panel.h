#pragma once

#include "app/main_thread.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace selvane::app {

// The bottom area of the window: one progress bar and one output log for the
// whole program, and the countdown that bulk tagging shows at the end of a
// log line.
class OutputPanel : public QWidget {
    Q_OBJECT
public:
    explicit OutputPanel(QWidget* parent = nullptr);
    ~OutputPanel() override;

    QProgressBar* _bar = nullptr;
    QPlainTextEdit* _log = nullptr;

    // The LogSink of the program: any thread. The text is appended unchanged
    // (callers bring their own line breaks) and the log scrolls to the end;
    // appends run in the order they were made.
    void _log_append(const QString& text) const;
    std::function<void(const QString&)> log_sink() const;
    // Main thread only: appends at once, after everything posted before.
    void append_now(const QString& text);
    // Main thread only.
    void _log_clear();
    QString log_text() const { return _log->toPlainText(); }

    // Main thread only: progress of the current operation.
    void set_progress(int value, int maximum);

    // Countdown on the last log line; main thread only (workers post them).
    void _id3_cd_start(const QString& header, int seconds = 30);
    void _id3_cd_tick(int seconds);
    void _id3_cd_stop();
    bool countdown_pending() const { return _id3_cd_after.isActive(); }

private:
    // Removes the countdown from the remembered line; returns the position
    // where it stood, or -1 when the line holds no mark.
    int cut_countdown(int line);

    void _build_progress(QWidget* parent);
    void _build_log(QWidget* parent);

    DoorHandle door_;
    QTimer _id3_cd_after;
    std::optional<int> _id3_cd_line;
    int cd_next_ = 0;
};

} // namespace selvane::app
