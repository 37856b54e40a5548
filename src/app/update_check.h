#pragma once

#include "app/main_thread.h"

#include <QObject>
#include <QString>

#include <atomic>

class QWidget;

namespace selvane::app {

class UserDialogs;

// The manual update check: each start asks the maker's manifest on a
// background thread of its own and ends with one dialog on the main thread.
// Nothing is stored and nothing is downloaded or installed.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(UserDialogs& dialogs, QWidget* window);
    ~UpdateCheck() override;

    // Main thread; returns at once.
    void _check_for_updates();

    // Checks whose thread has not yet returned, over the whole process.
    static int live_checks() { return live_checks_.load(); }

    // The outcome of one check, as the worker hands it to the main thread.
    struct Outcome {
        bool reached = false;
        QString error;   // when not reached
        QString version; // the manifest's version text
    };
    static Outcome _check_for_updates_worker();

Q_SIGNALS:
    // After the check's dialog has closed (for tests and callers that chain).
    void check_done();

private:
    void show_outcome(const Outcome& outcome);

    UserDialogs& dialogs_;
    QWidget* window_;
    DoorHandle door_;
    static std::atomic<int> live_checks_;
};

} // namespace selvane::app
