/*
 * Tests Concurrency::map, which takes items, a limit on how many run at once, a stop token and a
 * transform, and returns the results in item order. The tests check that the map runs no more than
 * the limit at once and keeps item order. They check that a stop starts no further items but lets
 * running ones finish, and that the map falls back to the calling thread when no thread can start.
 * The last test checks that ScanProgress keeps every addition made from many threads at once.
 */
#include "model/Concurrency.h"

#include "model/FileSizer.h"
#include "model/ScanProgress.h"
#include "platform/ThreadBudget.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A system that can't start threads (out of memory or address space) slows the work down but
// loses none of it: the map and the walks inside it go on on the calling thread.
TEST(Concurrency, WithoutThreadsEveryItemStillRunsOnTheCallingThread) {
    testing::FixtureTree tree;
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 180; ++file) {
            tree.file("f" + std::to_string(folder) + "/n" + std::to_string(file), 10);
        }
    }
    const std::vector<std::string> roots = {tree.root(), tree.path("f0"), tree.path("f5")};
    const auto measure = [](const std::string& path) { return FileSizer::measure(path).files; };
    // The baseline is taken while threads can still start, so the refused run below has a result
    // to match.
    const std::vector<std::int64_t> expected = Concurrency::map(roots, 3, {}, measure);
    // Over the entries a walk shows before it asks for helper threads.
    ASSERT_EQ(expected, (std::vector<std::int64_t>{2'160, 180, 180}));

    // This is turned back off straight after the map and before any check, so a failing
    // expectation cannot leave later tests unable to start threads.
    platform::ThreadBudget::refuseThreadStarts(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::mutex mutex;
    const std::vector<std::int64_t> refused = Concurrency::map(roots, 3, {}, [&](const auto& path) {
        {
            const std::lock_guard lock(mutex);
            ranOn.push_back(std::this_thread::get_id());
        }
        return measure(path);
    });
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_EQ(refused, expected);
    // The count is 3, one for each root, so every item ran on the caller and none on a helper.
    EXPECT_EQ(std::count(ranOn.begin(), ranOn.end(), caller), 3);
}

TEST(Concurrency, RunsUpToTheLimitAtOnceAndKeepsItemOrder) {
    // Every transform waits until two have run at once: only a map that really runs two at once
    // gets past the first quickly, and the limit keeps a third from joining.
    std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7};
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    const auto result = Concurrency::map(items, 2, {}, [&](int item) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++running);
        changed.notify_all();
        // A map that ran one item at a time would leave each transform here for the full 30 s and
        // end with most at 1. Once most reaches 2 the predicate stays true, so later items pass
        // straight through.
        changed.wait_for(lock, 30s, [&] { return most == 2; });
        --running;
        return item * 10;
    });
    EXPECT_EQ(result, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(most, 2);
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
        // The stop comes only after two transforms have started. Each transform spins until the
        // stop, so exactly the first batch of two starts and the result is {0, 10}.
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
    // Stopping before the call still lets the first batch of 4 items run, giving {0, 1, 2, 3}. A
    // limit of 0 gives an empty result.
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
        // The jthreads join at the end of this block, so the read below sees every addition: 4
        // threads × 1000 × 3 = 12,000.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) {
                    progress.addEntries(3);
                }
            });
        }
        // This fifth thread changes the folder and reads while the others add. It must not disturb
        // the entries count.
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                progress.setFolder("~/p" + std::to_string(i));
                (void)progress.read();
            }
        });
    }
    EXPECT_EQ(progress.read().entries, 12'000);
    // After a reset, a read equals a default Snapshot.
    progress.reset();
    EXPECT_EQ(progress.read(), ScanProgress::Snapshot{});
}

} // namespace
} // namespace tarvik::model
