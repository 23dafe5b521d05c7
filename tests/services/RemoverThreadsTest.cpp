/*
 * Runs moveToTrash on four worker threads, each over its own eight files and each file twice,
 * while a writer thread keeps replacing the remover's list of scan folders on other disks. The
 * shared remover is read by the workers and written by the writer at the same time. Each worker
 * must count exactly eight moves, one per file, and the Trash must end with all thirty-two.
 */
#include "RemoverTestKit.h"

#include "model/FileTarget.h"
#include "services/Remover.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvik::services {
namespace {

// The application replaces the scan folders on other disks while removals run on workers; every
// item still goes exactly once.
TEST(RemoverThreads, RemovalsOnSeveralThreadsWhileTheScanFoldersAreReplaced) {
    RemoverHome home;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 8;
    std::vector<std::vector<model::FileTarget>> targets(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        for (int index = 0; index < kPerThread; ++index) {
            const std::string path = home.tree.file(
                "home/t" + std::to_string(thread) + "/f" + std::to_string(index), 10);
            targets[thread].push_back(*model::FileTarget::watching(path));
        }
    }
    Remover remover = home.remover();
    // One counter per thread, each written only by its own worker.
    std::vector<int> moved(kThreads, 0);
    {
        std::jthread writer([&](std::stop_token stop) {
            for (int round = 0; !stop.stop_requested(); ++round) {
                // Each round passes a new list, so the list changes while moves are running.
                remover.setScanFoldersOnOtherDisks({"/media/disk/scan" + std::to_string(round)});
            }
        });
        // The workers are declared after the writer and so destroyed first: they finish before the
        // writer is asked to stop.
        std::vector<std::jthread> workers;
        for (int thread = 0; thread < kThreads; ++thread) {
            workers.emplace_back([&, thread] {
                for (const auto& target : targets[thread]) {
                    // Twice: the second finds it moved and gone.
                    moved[thread] +=
                        remover.moveToTrash({target}) == Remover::Outcome(Remover::MovedToTrash{});
                    moved[thread] +=
                        remover.moveToTrash({target}) == Remover::Outcome(Remover::MovedToTrash{});
                }
            });
        }
    }
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(moved[thread], kPerThread) << thread;
    }
    // 4 × 8 = 32 names, which also shows no file went twice under another name.
    EXPECT_EQ(home.trashed().size(), static_cast<std::size_t>(kThreads * kPerThread));
}

} // namespace
} // namespace tarvik::services
