#include "platform/MountTable.h"

#include "support/BindMount.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::platform {
namespace {

using testing::FixtureTree;

struct Answers {
    bool isListed = false;       // among points()
    std::optional<bool> isPoint; // isPoint()
    friend bool operator==(const Answers&, const Answers&) = default;
};

void PrintTo(const Answers& answers, std::ostream* out) {
    *out << "{listed: " << answers.isListed
         << ", point: " << (answers.isPoint ? (*answers.isPoint ? "yes" : "no") : "unknown") << "}";
}

Answers answersFor(const std::string& path) {
    const std::vector<std::string> points = MountTable::points();
    return {std::find(points.begin(), points.end(), path) != points.end(),
            MountTable::isPoint(path)};
}

// A thread with a mount namespace of its own (as a sandboxed worker may have) asks about its own
// mounts: the list of points and the question for one path both read its table, and both see
// a mount come and go.
TEST(MountTable, BothQuestionsReadTheAskingThreadsTableAndSeeItChange) {
    FixtureTree tree;
    tree.folder("outside");
    const std::string target = std::filesystem::canonical(tree.folder("target")).string();
    std::string skipReason;
    Answers before;
    Answers mounted;
    Answers after;
    std::thread([&] {
        before = answersFor(target);
        {
            const testing::ScopedBindMount mount(tree.path("outside"), target);
            skipReason = mount.skipReason();
            mounted = answersFor(target);
        }
        after = answersFor(target);
    }).join();
    if (!skipReason.empty()) {
        GTEST_SKIP() << skipReason;
    }
    EXPECT_EQ(before, (Answers{false, false}));
    EXPECT_EQ(mounted, (Answers{true, true}));
    EXPECT_EQ(after, (Answers{false, false}));
}

} // namespace
} // namespace tarvik::platform
