#pragma once

#include "app/app_context.h"
#include "editor/logic/harmonic.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace selvane::app {

class FilePanel;

// The 600 x 600 drawing of the wheel: the 24 Camelot positions, their labels
// and a badge with the number of listed tracks on each.
class WheelCanvas : public QWidget {
    Q_OBJECT
public:
    WheelCanvas(WheelCounts counts, QWidget* parent);
    const WheelCounts& counts() const { return counts_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WheelCounts counts_;
};

// A window with one wheel, a snapshot of the list when it opened; several
// may be open at once.
class CamelotWheelWindow : public QWidget {
    Q_OBJECT
public:
    CamelotWheelWindow(WheelCounts counts, QWidget* main_window);
    WheelCanvas* canvas = nullptr;
    QLabel* legend = nullptr;
    QPushButton* close_btn = nullptr;
};

// The "Harmonic Mix" card's tools: the Camelot wheel of the loaded files and
// the harmonic order of the list. Neither writes the files. Registers
// `_id3_camelot_wheel` and `_id3_harmonic_sort`.
class HarmonicTools : public QObject {
    Q_OBJECT
public:
    HarmonicTools(AppContext& ctx, FilePanel* panel);

    void _id3_camelot_wheel();
    void _id3_harmonic_sort();
    // The wheel windows still open, oldest first.
    QList<CamelotWheelWindow*> wheels() const;

private:
    AppContext& ctx_;
    QPointer<FilePanel> panel_;
    QList<QPointer<CamelotWheelWindow>> wheels_;
};

} // namespace selvane::app
