// A full scan through the model with the real scanner catalog over the engine's fixture home.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "scanners/EngineHome.h"
#include "scanners/ScannerCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::app {
namespace {

using model::CategoryID;
using model::CategoryResult;

// Runs every scanner in the catalog over the fixture home. The home, tools, system paths, running
// apps, Trash and clock are all taken from the fixture's scan context.
TEST(AppModelEngine, AFullScanOfTheFixtureHomeFillsAllCategories) {
    testing::EngineHome fixture;
    const model::ScanContext context = fixture.context();
    AppEnvironment environment = testing::fakeEnvironment({});
    environment.home = context.home;
    for (const auto& scanner : scanners::ScannerCatalog::all()) {
        environment.scanners.push_back(scanner.get());
    }
    environment.tools = context.tools;
    environment.systemPaths = context.systemPaths;
    environment.runningApps = context.runningApps;
    environment.trash = context.trash;
    // The clock always returns the fixture's fixed time, so results that depend on time do not
    // vary between runs.
    environment.now = [now = context.now] { return now; };
    auto model = testing::makeModel(std::move(environment));

    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned(); }));
    // One result per category, each finished and non-empty, with no note saying the scan was
    // stopped.
    ASSERT_EQ(model->results().size(), model::kCategoryCount);
    for (const CategoryID category : model::allCategories()) {
        SCOPED_TRACE(std::string(model::rawValue(category)));
        const CategoryResult result = model->result(category);
        EXPECT_EQ(result.state, CategoryResult::State::done);
        EXPECT_FALSE(result.items.empty());
        for (const std::string& note : result.notes) {
            EXPECT_EQ(note.find("The scan was stopped"), std::string::npos) << note;
        }
    }
    // The fixture yields one duplicate member, and progress counted at least one entry.
    EXPECT_EQ(model->duplicateMembers().size(), 1u);
    EXPECT_GT(model->progress()->read().entries, 0);
}

} // namespace
} // namespace tarvik::app
