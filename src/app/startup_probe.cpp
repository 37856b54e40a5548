/*
 * Turns the first paint event of one window into a line on standard output and an exit from the
 * event loop, using an event filter.
 */
#include "app/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace selvane::app {

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After this paint has been flushed to the screen.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool seen_ = false;
};

} // namespace

void install_startup_probe(QWidget* window)
{
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("SELVANE_STARTUP_PROBE"))
        return;
    // The window is the filter's parent, so the filter goes when the window does.
    window->installEventFilter(new FirstPaint(window));
}

} // namespace selvane::app
