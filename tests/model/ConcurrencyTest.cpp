#include "model/Concurrency.h"

#include "model/ScanProgress.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvik::model {
namespace {

using namespace std::chrono_literals;

TEST(Concurrency, EmptyInputNeverCallsTheTransform) {
    bool called = false;
    const auto result = Concurrency::map(std::vector<int>{}, 4, {}, [&](int) {
        called = true;
        return 0;
    });
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(called);
}

TEST(Concurrency, KeepsItemOrderAndTheLimit) {
    std::vector<int> items{50, 1, 1, 1, 1, 1, 1, 1};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto result = Concurrency::map(items, 2, {}, [&](int delay) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        --running;
        return std::optional<int>(delay == 1 ? std::nullopt : std::optional<int>(delay));
    });
    ASSERT_EQ(result.size(), items.size());
    EXPECT_EQ(result[0], 50);
    EXPECT_FALSE(result[1].has_value()); // an absent result keeps its place
    EXPECT_LE(most.load(), 2);
}

TEST(Concurrency, AStopStartsNoFurtherItemsButFinishesTheRunningOnes) {
    std::stop_source source;
    std::mutex mutex;
    std::condition_variable started;
    int startedCount = 0;
    std::vector<int> items(10);
    for (int i = 0; i < 10; ++i) {
        items[static_cast<std::size_t>(i)] = i;
    }
    std::jthread stopper([&] {
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return startedCount == 2; });
        source.request_stop();
    });
    const auto result = Concurrency::map(items, 2, source.get_token(), [&](int item) {
        {
            std::lock_guard lock(mutex);
            ++startedCount;
        }
        started.notify_all();
        while (!source.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        return item * 10;
    });
    EXPECT_EQ(result, (std::vector<int>{0, 10}));
}

TEST(Concurrency, AlreadyStoppedStillRunsTheFirstBatch) {
    std::stop_source source;
    source.request_stop();
    std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const auto result =
        Concurrency::map(items, 4, source.get_token(), [](int item) { return item; });
    EXPECT_EQ(result, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Concurrency::map(items, 0, {}, [](int item) { return item; }).empty());
}

TEST(ScanProgress, ConcurrentAdditionsAreNeverLost) {
    ScanProgress progress;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) {
                    progress.addEntries(3);
                }
            });
        }
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                progress.setFolder("~/p" + std::to_string(i));
                (void)progress.read();
            }
        });
    }
    EXPECT_EQ(progress.read().entries, 12'000);
    progress.reset();
    EXPECT_EQ(progress.read(), ScanProgress::Snapshot{});
}

} // namespace
} // namespace tarvik::model
