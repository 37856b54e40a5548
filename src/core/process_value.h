#pragma once
// A process-wide value that any thread may read and write: the language, the
// ffmpeg path, the analysis choices. Each read hands out a copy.
#include <mutex>
#include <utility>

namespace selvane {

template <typename T> class ProcessValue {
public:
    explicit ProcessValue(T initial = {}) : value_(std::move(initial)) {}

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace selvane
