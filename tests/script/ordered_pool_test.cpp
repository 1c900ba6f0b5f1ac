// The worker pool of the barcode phase: results come back in item order,
// whatever the number of threads, and a failing item or worker becomes that
// item's error result instead of ending the run.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "script/ordered_pool.h"

namespace plotwell {
namespace {

using TextPool = OrderedPool<std::string>;

// Makes the result that stands in for item i. The index in the text lets the tests see that an
// error landed at the right item.
std::string error_result(std::size_t i, const std::exception& e) {
    return "error " + std::to_string(i) + ": " + e.what();
}

// Asks for the results in rising order of index, whatever order the workers finish them in.
std::vector<std::string> take_all(TextPool& pool, std::size_t count) {
    std::vector<std::string> results;
    for (std::size_t i = 0; i < count; ++i)
        results.push_back(pool.take(i));
    return results;
}

TEST(OrderedPool, moreThreadsThanItemsStartsOneWorkerPerItemAndKeepsOrder) {
    std::atomic<int> workers{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // The outer function runs once for each worker and returns the function that handles the
    // items. Both use the locals above by reference, so these must be declared before the pool:
    // they are then destroyed after it.
    TextPool pool(
        3, 16,
        [&] {
            ++workers;
            return [&](std::size_t i) {
                // Several workers may run this at once, and std::set does not allow unguarded
                // inserts from several threads.
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                return "item " + std::to_string(i);
            };
        },
        error_result);
    EXPECT_EQ(take_all(pool, 3), (std::vector<std::string>{"item 0", "item 1", "item 2"}));
    // An upper limit, not an exact count: 16 threads are allowed, but three items need no more
    // than three workers.
    EXPECT_LE(workers.load(), 3);
    EXPECT_FALSE(threads.count(std::this_thread::get_id())) << "items run on the workers";
}

TEST(OrderedPool, throwingItemBecomesItsErrorResultAndOthersGoOn) {
    TextPool pool(
        5, 2,
        [] {
            return [](std::size_t i) -> std::string {
                // Two failing items for two workers: if an exception ended its worker, both could
                // be gone before item 4, which would then never get a result.
                if (i == 1 || i == 3)
                    throw std::runtime_error("unreadable");
                return "item " + std::to_string(i);
            };
        },
        error_result);
    EXPECT_EQ(take_all(pool, 5),
              (std::vector<std::string>{"item 0", "error 1: unreadable", "item 2",
                                        "error 3: unreadable", "item 4"}));
}

TEST(OrderedPool, workerThatCannotStartGivesEachOfItsItemsTheError) {
    // The return type must be written out, since a lambda that only throws would otherwise return
    // void. The failure happens per worker, yet each of the four items must get an error with its
    // own index, or take would have nothing to return for it.
    TextPool pool(
        4, 2, []() -> TextPool::ItemFunction { throw std::runtime_error("no decoder"); },
        error_result);
    EXPECT_EQ(take_all(pool, 4),
              (std::vector<std::string>{"error 0: no decoder", "error 1: no decoder",
                                        "error 2: no decoder", "error 3: no decoder"}));
}

TEST(OrderedPool, noItemsOrResultsLeftUntakenEndWithoutWaiting) {
    {
        // The inner block destroys this pool before the next one is made, so a destructor that
        // waited for items would hang here.
        TextPool empty(
            0, 4, [] { return [](std::size_t) { return std::string(); }; }, error_result);
    }
    // Only one of the 1000 results is taken, so the pool is destroyed with the rest left over.
    TextPool pool(
        1000, 4, [] { return [](std::size_t i) { return std::to_string(i); }; }, error_result);
    EXPECT_EQ(pool.take(0), "0");
    // The destructor stops the workers after their current item.
}

} // namespace
} // namespace plotwell
