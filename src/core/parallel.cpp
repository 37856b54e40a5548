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

} // namespace selvane
