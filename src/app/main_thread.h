#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace selvane::app {

// A door from any thread into the main loop, bound to one receiver on the
// main thread. Actions posted through it run on the receiver's thread in the
// order they were posted. The receiver revokes the door before it dies, so a
// worker that outlives the window posts into nothing instead of freed memory.
class MainThreadDoor {
public:
    explicit MainThreadDoor(QObject* receiver) : receiver_(receiver) {}

    // Any thread.
    void post(std::function<void()> action) const
    {
        std::lock_guard lock(mutex_);
        if (receiver_)
            QMetaObject::invokeMethod(receiver_, std::move(action), Qt::QueuedConnection);
    }

    // Receiver's thread, before the receiver is destroyed.
    void revoke()
    {
        std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }

private:
    mutable std::mutex mutex_;
    QObject* receiver_;
};

using DoorHandle = std::shared_ptr<MainThreadDoor>;

} // namespace selvane::app
