#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace selvane::app {

// The step layout that the pages share. Every page passes one step today;
// the title and subtitle are not shown in that form.
struct TimelineLayout {
    QList<QWidget*> steps;           // one frame per step label, all in one cell
    std::function<void(int)> select; // shows step i, hides the others
};
TimelineLayout _build_timeline_layout(QWidget* parent, const QString& tab_title, const QString& tab_subtitle,
                                      const QStringList& step_labels);

// A step's content column on BG with padding 28 × 24, inside a scroll area so
// a short window can still reach every control. Widgets go in the returned
// layout, left-aligned; the column keeps its natural height at the top and
// spare height stays empty below it.
QVBoxLayout* step_content(QWidget* step);

// Headings and hints of a step column, with the space above and below.
struct StepColumn {
    QVBoxLayout* lay;
    QWidget* area;
    // Bold UI font 22.
    void heading(const QString& text, int above) const;
    // A hint in UI font 16, MUTED; wrapped at the platform's width when asked.
    QLabel* hint(const QString& text, int above, int below, bool wrapped = true) const;
};

// A 1-px BORDER frame across the page around a SURFACE area with the given
// padding; widgets go in the returned layout.
QVBoxLayout* framed_box(QWidget* parent, QVBoxLayout* into, int pad_x, int pad_y, QWidget** box = nullptr);

} // namespace selvane::app
