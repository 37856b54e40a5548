/*
 * Supplies a replaceable monotonic clock and paces requests with it. A Turn holds serial_ from
 * construction to finish(), and wait_turn sleeps out the interval meanwhile. The separate state_
 * mutex lets last_request() answer during that wait.
 */
#include "services/clock.h"

#include <chrono>
#include <thread>

namespace selvane {

namespace {

std::mutex g_clock_mutex;
std::function<double()> g_clock;

} // namespace

double monotonic_now()
{
    {
        std::lock_guard lock(g_clock_mutex);
        // Called with the mutex held, so a replacement clock must not call monotonic_now or
        // set_monotonic_clock itself.
        if (g_clock)
            return g_clock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_monotonic_clock(std::function<double()> clock)
{
    std::lock_guard lock(g_clock_mutex);
    g_clock = std::move(clock);
}

RequestSpacing::Turn::Turn(RequestSpacing& owner) : owner_(owner), serial_(owner.serial_)
{
    owner_.wait_turn();
}

void RequestSpacing::Turn::finish()
{
    if (!serial_.owns_lock())
        return;
    // Stamped before unlocking, so the next caller measures from this turn's end.
    if (requested_)
        owner_.stamp();
    serial_.unlock();
}

double RequestSpacing::last_request() const
{
    std::lock_guard lock(state_);
    return last_;
}

void RequestSpacing::wait_turn()
{
    // With an interval of 1.0 and 0.3 seconds gone, the caller sleeps 0.7.
    const double since = monotonic_now() - last_request();
    if (since < interval_)
        std::this_thread::sleep_for(std::chrono::duration<double>(interval_ - since));
}

void RequestSpacing::stamp()
{
    const double now = monotonic_now();
    std::lock_guard lock(state_);
    last_ = now;
}

} // namespace selvane
