// A work line runs every posted job once, on helpers while the poster goes
// on and on the poster at finish(), and finish() returns only after all.
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace selvane;

TEST(WorkLine, RunsEveryJobOnceWhetherHelpedOrNot)
{
    for (const int helpers : {0, 1, 3}) {
        std::vector<std::atomic<int>> runs(500);
        std::atomic<int> before_finish{0};
        {
            WorkLine line(helpers);
            for (std::size_t i = 0; i < runs.size(); ++i) {
                line.post([&runs, i] {
                    if (i % 100 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    ++runs[i];
                });
            }
            // Helpers take jobs while more are posted; without any, nothing
            // runs before finish().
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const auto& r : runs)
                before_finish += r.load();
            line.finish();
            for (const auto& r : runs)
                ASSERT_EQ(r.load(), 1) << helpers;
        }
        if (helpers == 0)
            EXPECT_EQ(before_finish.load(), 0);
        else
            EXPECT_GT(before_finish.load(), 0);
    }
}
