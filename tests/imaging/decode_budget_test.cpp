// The memory budget of the photos read at once: a photo that would pass it
// waits for the others, one larger than the whole budget is read alone, and
// callers are served in the order they came.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "imaging/decode_budget.h"

namespace plotwell {
namespace {

// Waits (without any time limit of its own) until `n` callers are queued.
void until_waiting(const DecodeBudget& budget, std::size_t n) {
    while (budget.waiting() != n)
        std::this_thread::yield();
}

TEST(DecodeBudget, photoThatWouldPassTheBudgetWaitsForTheOthers) {
    DecodeBudget budget(100);
    DecodeBudget::Reservation first = budget.reserve(60);
    std::atomic<bool> got{false};
    std::thread second([&] {
        const DecodeBudget::Reservation r = budget.reserve(50);
        EXPECT_LE(budget.held(), 100u);
        got = true;
    });
    until_waiting(budget, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(budget.held(), 60u);
    first.release();
    second.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(budget.held(), 0u);
}

TEST(DecodeBudget, photoLargerThanTheWholeBudgetIsReadAlone) {
    DecodeBudget budget(100);
    DecodeBudget::Reservation small = budget.reserve(10);
    std::size_t held_with_large = 0;
    DecodeBudget::Reservation large;
    std::thread big([&] {
        large = budget.reserve(500);
        held_with_large = budget.held();
    });
    until_waiting(budget, 1);
    EXPECT_EQ(budget.held(), 10u) << "the large one went in beside another";
    small.release();
    big.join();
    EXPECT_EQ(held_with_large, 500u);

    // While it is read, nothing else is, however small.
    std::atomic<bool> got{false};
    std::thread tiny([&] {
        const DecodeBudget::Reservation r = budget.reserve(1);
        got = true;
    });
    until_waiting(budget, 1);
    EXPECT_FALSE(got);
    large.release();
    tiny.join();
    EXPECT_TRUE(got);
}

TEST(DecodeBudget, smallPhotosDoNotPassALargeOneThatWaits) {
    DecodeBudget budget(100);
    DecodeBudget::Reservation first = budget.reserve(60);
    DecodeBudget::Reservation large;
    std::thread large_thread([&] { large = budget.reserve(80); });
    until_waiting(budget, 1);
    std::atomic<bool> small_done{false};
    std::size_t held_with_small = 0;
    std::thread small_thread([&] {
        const DecodeBudget::Reservation r = budget.reserve(10); // would fit beside the first
        held_with_small = budget.held();
        small_done = true;
    });
    while (budget.waiting() != 2 && !small_done)
        std::this_thread::yield();
    EXPECT_FALSE(small_done) << "the small one passed the large one";
    first.release();
    small_thread.join();
    large_thread.join();
    EXPECT_EQ(held_with_small, 90u) << "the large one must be in before the small one";
}

TEST(DecodeBudget, manyThreadsNeverHoldMoreThanTheBudget) {
    DecodeBudget budget(1000);
    std::atomic<std::size_t> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            std::minstd_rand random(static_cast<unsigned>(t) + 1);
            for (int i = 0; i < 200; ++i) {
                const DecodeBudget::Reservation r = budget.reserve(random() % 400 + 1);
                const std::size_t now = budget.held();
                std::size_t seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(most.load(), 1000u);
    EXPECT_EQ(budget.held(), 0u);
}

} // namespace
} // namespace plotwell
