#pragma once

#include <QtGlobal>

#include <functional>

namespace selvane {

// Threads for work that reads many files: one per core, at most four (more
// only queue up on the disk).
int default_workers();

// Calls `fn(i)` for every i in [0, count) on up to `workers` threads (the
// default when 0; the calling thread is one of them) and returns when all
// calls have returned. Each index is taken once; `fn` must be safe to run side
// by side and must not throw.
void parallel_for(qsizetype count, const std::function<void(qsizetype)>& fn, int workers = 0);

} // namespace selvane
