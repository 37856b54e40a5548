#pragma once

#include <functional>
#include <mutex>

namespace selvane {

// Seconds on the monotonic clock that the service clients use for request
// spacing and token lifetimes.
double monotonic_now();

// Replaces the clock (tests move time without waiting); an empty function
// restores the real one.
void set_monotonic_clock(std::function<double()> clock);

// Keeps successive requests to one service at least `interval` seconds apart,
// measured from the end of the previous attempt, also across threads: callers
// are served one at a time.
class RequestSpacing {
public:
    explicit RequestSpacing(double interval) : interval_(interval) {}

    // One caller's turn: holds the others back until it ends. When the turn
    // made a request (`requested()`), the end of the turn is recorded as the
    // time of the last request, also when it ends by an exception.
    class Turn {
    public:
        explicit Turn(RequestSpacing& owner);
        ~Turn() { finish(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        void requested() { requested_ = true; }
        // Records (when a request was made) and lets the next caller in.
        void finish();

    private:
        RequestSpacing& owner_;
        std::unique_lock<std::mutex> serial_;
        bool requested_ = false;
    };

    // Waits for the caller's turn and then for the rest of the interval.
    Turn take_turn() { return Turn(*this); }

    // The clock time at the end of the last attempt; 0 before the first.
    double last_request() const;

private:
    void wait_turn();
    void stamp();

    const double interval_;
    std::mutex serial_;
    mutable std::mutex state_;
    double last_ = 0.0;
};

} // namespace selvane
