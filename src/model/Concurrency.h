#pragma once
// Bounded-parallel map: runs at most N transforms at once and keeps input order.

#include "platform/ThreadBudget.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvik::model::Concurrency {

// Applies transform to every item with at most `limit` transforms running at once, each on its
// own thread; results come back in item order. Transforms start in item order. Once a stop is
// requested no further transform starts, the running ones finish (they see the stop themselves),
// and the result holds only the items that were started. The first min(limit, n) transforms
// start even when the stop was already requested. A limit below 1 starts nothing. When the system
// can't start a thread, the transforms run on the threads that did start, the calling one too.
template <typename T, typename Transform>
auto map(const std::vector<T>& items, std::int64_t limit, std::stop_token stop, Transform transform)
    -> std::vector<std::invoke_result_t<Transform&, const T&>> {
    using R = std::invoke_result_t<Transform&, const T&>;
    if (items.empty() || limit < 1) {
        return {};
    }
    const std::size_t count = items.size();
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(limit), count);
    std::vector<std::optional<R>> slots(count);
    std::atomic<std::size_t> next{0};

    auto work = [&] {
        while (true) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count || (index >= workers && stop.stop_requested())) {
                return;
            }
            slots[index].emplace(transform(items[index]));
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t index = 0; index < workers; ++index) {
            std::jthread thread;
            if (!platform::ThreadBudget::tryStart(thread, work)) {
                work();
                break;
            }
            threads.push_back(std::move(thread));
        }
    }
    std::vector<R> results;
    results.reserve(count);
    for (std::optional<R>& slot : slots) {
        if (slot) {
            results.push_back(std::move(*slot));
        }
    }
    return results;
}

} // namespace tarvik::model::Concurrency
