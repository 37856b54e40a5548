#include "app/page_layout.h"

#include "app/theme.h"
#include "app/widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

namespace selvane::app {

TimelineLayout _build_timeline_layout(QWidget* parent, const QString& tab_title, const QString& tab_subtitle,
                                      const QStringList& step_labels)
{
    Q_UNUSED(tab_title);
    Q_UNUSED(tab_subtitle);
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("timelineContent"));
    content->setStyleSheet(QStringLiteral("#timelineContent { background: %1; }").arg(BG));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    if (auto* lay = parent->layout()) {
        lay->addWidget(content);
    } else {
        // Flush with the page: the step area's own padding is the only one.
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(content);
    }

    TimelineLayout t;
    for (int i = 0; i < step_labels.size(); ++i) {
        auto* step = new QWidget(content);
        step->setObjectName(QStringLiteral("step%1").arg(i));
        grid->addWidget(step, 0, 0);
        t.steps.append(step);
    }
    const QList<QWidget*> steps = t.steps;
    t.select = [steps](int i) {
        for (int k = 0; k < steps.size(); ++k)
            steps[k]->setVisible(k == i);
        if (i >= 0 && i < steps.size())
            steps[i]->update();
    };
    t.select(0);
    return t;
}

QVBoxLayout* step_content(QWidget* step)
{
    QWidget* inner = vertical_scroller(step, QStringLiteral("stepArea"), BG);
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Wrapped labels ask for height by width, which the scroll area does not
    // follow: holding the column at its full size keeps it from being squeezed.
    stack->setSizeConstraint(QLayout::SetMinimumSize);
    auto* lay = new QVBoxLayout;
    lay->setContentsMargins(28, 24, 28, 24);
    lay->setSpacing(0);
    stack->addLayout(lay);
    // Spare height stays below the content, so every box keeps its natural
    // height and every caption its place above its entry.
    stack->addStretch(1);
    return lay;
}

void StepColumn::heading(const QString& text, int above) const
{
    lay->addSpacing(above);
    lay->addWidget(text_label(area, text, ui_font(22, true), TEXT), 0, Qt::AlignLeft);
}

QLabel* StepColumn::hint(const QString& text, int above, int below, bool wrapped) const
{
    lay->addSpacing(above);
    QLabel* l = wrapped ? wrapped_label(area, text, ui_font(16), MUTED) : text_label(area, text, ui_font(16), MUTED);
    lay->addWidget(l);
    lay->addSpacing(below);
    return l;
}

QVBoxLayout* framed_box(QWidget* parent, QVBoxLayout* into, int pad_x, int pad_y, QWidget** box)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("boxFrame"));
    frame->setStyleSheet(QStringLiteral("#boxFrame { background: %1; border: 1px solid %2; }").arg(SURFACE, BORDER));
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(pad_x + 1, pad_y + 1, pad_x + 1, pad_y + 1);
    lay->setSpacing(0);
    lay->setAlignment(Qt::AlignTop);
    into->addWidget(frame);
    if (box)
        *box = frame;
    return lay;
}

} // namespace selvane::app
