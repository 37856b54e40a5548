/*
 * Builds a column of clickable entries and reports clicks by position. A left press makes an entry
 * emit its own signal, which the sidebar passes on as entry_clicked with the index fixed when the
 * entry was added. A click does not move the highlight: the listener has to call set_current,
 * which recolours the entries. Nothing removes or reorders entries, so an index stays good for the
 * sidebar's life.
 */
#include "app/nav_sidebar.h"

#include "app/theme.h"
#include "app/widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace selvane::app {

NavEntry::NavEntry(const QString& icon, const QString& label, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navEntry"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    indicator_ = colour_block(this, SIDEBAR, 4);
    lay->addWidget(indicator_);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(12, 13, 12, 13);
    inner->setSpacing(10);
    icon_ = text_label(this, icon, ui_font(19), MUTED);
    label_ = text_label(this, label, ui_font(16), MUTED);
    inner->addWidget(icon_);
    inner->addWidget(label_);
    inner->addStretch(1);
    lay->addLayout(inner);
    // Has to come last, because it styles the strip, icon and label created above.
    set_active(false);
}

void NavEntry::set_active(bool active)
{
    active_ = active;
    setStyleSheet(QStringLiteral("#navEntry { background: %1; }").arg(active ? SURFACE : SIDEBAR));
    indicator_->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(active ? ACCENT : SIDEBAR));
    icon_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(active ? ACCENT : MUTED));
    label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(active ? TEXT : MUTED));
}

void NavEntry::mousePressEvent(QMouseEvent* e)
{
    // Fires on press, not release, and before the base handler runs, so a directly connected slot
    // must not delete the entry.
    if (e->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QWidget::mousePressEvent(e);
}

NavSidebar::NavSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navSidebar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#navSidebar { background: %1; }").arg(SIDEBAR));
    setFixedWidth(196);
    // The entries scroll rather than hold the main row at their height, so a
    // tall log still leaves the window its size.
    QWidget* inner = vertical_scroller(this, QStringLiteral("navEntries"), SIDEBAR);
    entries_lay_ = new QVBoxLayout(inner);
    entries_lay_->setContentsMargins(0, 20, 0, 0);
    entries_lay_->setSpacing(0);
    // This stretch stays last and pushes the entries to the top.
    entries_lay_->addStretch(1);
}

void NavSidebar::add_entry(const QString& icon, const QString& label)
{
    auto* e = new NavEntry(icon, label, entries_lay_->parentWidget());
    // Taken before the append, so the third entry gets 2, which is also its layout slot just ahead
    // of the stretch.
    const int index = static_cast<int>(entries_.size());
    entries_.append(e);
    entries_lay_->insertWidget(index, e);
    connect(e, &NavEntry::clicked, this, [this, index] { Q_EMIT entry_clicked(index); });
}

// An index that matches no entry, such as -1, leaves the whole column inactive.
void NavSidebar::set_current(int index)
{
    for (int i = 0; i < entries_.size(); ++i)
        entries_[i]->set_active(i == index);
}

} // namespace selvane::app
