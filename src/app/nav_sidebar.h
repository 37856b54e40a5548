#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace selvane::app {

// One navigation entry: indicator strip, icon and label; a click anywhere on
// it chooses the entry.
class NavEntry : public QWidget {
    Q_OBJECT
public:
    NavEntry(const QString& icon, const QString& label, QWidget* parent = nullptr);
    void set_active(bool active);
    bool active() const { return active_; }
    QLabel* label() const { return label_; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QFrame* indicator_;
    QLabel* icon_;
    QLabel* label_;
    bool active_ = false;
};

// The navigation sidebar, 196 px wide; its entries scroll when the window
// leaves them less than their height.
class NavSidebar : public QWidget {
    Q_OBJECT
public:
    explicit NavSidebar(QWidget* parent = nullptr);
    void add_entry(const QString& icon, const QString& label);
    void set_current(int index);
    NavEntry* entry(int index) const { return entries_.value(index); }
    int count() const { return static_cast<int>(entries_.size()); }

Q_SIGNALS:
    void entry_clicked(int index);

private:
    QVBoxLayout* entries_lay_ = nullptr;
    QList<NavEntry*> entries_;
};

} // namespace selvane::app
