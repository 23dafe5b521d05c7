// The services' walks and reads when the process is out of descriptors: a stop ends their waits
// at once, and a comparison that couldn't read a file says so rather than call it different.

#include "model/ScanProgress.h"
#include "platform/DescriptorBudget.h"
#include "services/ContentComparison.h"
#include "services/StorageWalker.h"
#include "services/WritableTree.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::services {
namespace {

using testing::FixtureTree;

struct StoppedCase {
    const char* name;
    std::function<void(std::stop_token stop)> call;
};

TEST(DescriptorWaits, AStopEndsTheWaitOfEveryWalk) {
    FixtureTree tree;
    tree.file("original/inner/file", 1'000);
    tree.file("copy/inner/file", 1'000);
    tree.setMode("original/inner/file", 0444);
    const std::vector<StoppedCase> cases = {
        {"storage walk",
         [&tree](std::stop_token stop) {
             model::ScanProgress progress;
             StorageAnalyzer::Walker(tree.root(), progress)
                 .walkOnOneThread(tree.path("original"), std::nullopt, std::move(stop));
         }},
        {"content comparison",
         [&tree](std::stop_token stop) {
             ContentComparison::compare(tree.path("original"), tree.path("copy"), 1,
                                        std::move(stop));
         }},
        {"writable tree",
         [&tree](std::stop_token stop) {
             WritableTree::make(tree.path("original"), std::move(stop)).restore();
         }},
    };
    for (const StoppedCase& entry : cases) {
        EXPECT_TRUE(testing::endsWhenStoppedWaitingForDescriptors(entry.call))
            << entry.name << " in " << tree.root();
    }
}

// A file pair that couldn't be opened for want of descriptors is left out, not counted as a copy
// that differs: the move then says why it couldn't check the copy.
TEST(DescriptorWaits, AComparisonShortOfDescriptorsLeavesTheFilesOut) {
    FixtureTree tree;
    tree.fileWithContent("original/file", "same bytes");
    tree.fileWithContent("copy/file", "same bytes");
    const ContentComparison::Result whole =
        ContentComparison::compare(tree.path("original"), tree.path("copy"), 1, {});
    EXPECT_EQ(whole.matching, 1);
    EXPECT_EQ(whole.differing, 0);
    EXPECT_EQ(whole.leftOut, 0);

    // One descriptor to spare: enough to list each side, one short of a pair of files.
    platform::DescriptorBudget::setPatience(std::chrono::milliseconds(0));
    ContentComparison::Result short_;
    const bool ran = testing::runAtOnceWithFewDescriptors(1, 1, [&](int) {
        short_ = ContentComparison::compare(tree.path("original"), tree.path("copy"), 1, {});
    });
    platform::DescriptorBudget::setPatience(platform::DescriptorBudget::kPatience);
    ASSERT_TRUE(ran) << "the descriptor limit can't be lowered here";
    EXPECT_EQ(short_.matching, 0) << tree.root();
    EXPECT_EQ(short_.differing, 0);
    EXPECT_EQ(short_.leftOut, 1);
}

} // namespace
} // namespace tarvik::services
