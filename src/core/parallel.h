#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace selvane {

// Threads for work that reads many files: one per core, at most four (more
// only queue up on the disk).
int default_workers();

// Calls `fn(i)` for every i in [0, count) on up to `workers` threads (the
// default when 0; the calling thread is one of them) and returns when all
// calls have returned. Each index is taken once; `fn` must be safe to run side
// by side and must not throw.
void parallel_for(qsizetype count, const std::function<void(qsizetype)>& fn, int workers = 0);

// Jobs posted by one thread while it goes on producing more, run by helper
// threads as they come (a reader hands rows to decoders batch by batch).
// finish() lets the posting thread take on what is still queued and
// returns when every job has returned; the destructor finishes. Jobs must
// not throw.
class WorkLine {
public:
    explicit WorkLine(int helpers);
    ~WorkLine();
    WorkLine(const WorkLine&) = delete;
    WorkLine& operator=(const WorkLine&) = delete;

    void post(std::function<void()> job);
    void finish();

private:
    // The next job, or none once the line is closed and empty.
    std::function<void()> take();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
    std::vector<std::thread> helpers_;
};

} // namespace selvane
