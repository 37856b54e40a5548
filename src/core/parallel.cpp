#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace selvane {

int default_workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

void parallel_for(qsizetype count, const std::function<void(qsizetype)>& fn, int workers)
{
    if (count <= 0)
        return;
    const int threads = static_cast<int>(std::min<qsizetype>(workers > 0 ? workers : default_workers(), count));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            fn(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
}

WorkLine::WorkLine(int helpers)
{
    for (int t = 0; t < helpers; ++t) {
        helpers_.emplace_back([this] {
            while (auto job = take())
                job();
        });
    }
}

WorkLine::~WorkLine()
{
    finish();
}

void WorkLine::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

std::function<void()> WorkLine::take()
{
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty())
        return {};
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void WorkLine::finish()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    posted_.notify_all();
    while (auto job = take())
        job();
    for (std::thread& t : helpers_)
        t.join();
    helpers_.clear();
}

} // namespace selvane
