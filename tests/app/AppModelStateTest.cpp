// The model's fields, their signals, the system measurement and the two small value types.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "app/SidebarDestination.h"
#include "app/SupportPrompt.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_set>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::fakeEnvironment;

TEST(AppModel, StartsOnTheDashboardAndMeasuresTheSystemOffTheMainThread) {
    // The model is built directly instead of through makeModel, so the application object is
    // ensured first.
    testing::ensureApplication();
    AppModel model(fakeEnvironment({}));
    EXPECT_EQ(model.destination(), SidebarDestination::overview());
    // Before the first measurement lands there are no results, no disk figures and no full disk
    // access.
    EXPECT_TRUE(model.results().empty());
    EXPECT_EQ(model.disk(), std::nullopt);
    EXPECT_FALSE(model.fullDiskAccess());
    EXPECT_FALSE(model.isScanning());
    EXPECT_FALSE(model.hasScanned());

    // The measurement runs off the main thread. The spy waits for its signal, bounded by the hang
    // guard.
    QSignalSpy refreshed(&model, &AppModel::systemStateRefreshed);
    ASSERT_TRUE(refreshed.wait(testing::kHangGuardMs));
    // These figures and the access flag come from the fake environment.
    EXPECT_EQ(model.disk(), (model::DiskSpace{500'000'000'000, 100'000'000'000}));
    EXPECT_TRUE(model.fullDiskAccess());
    EXPECT_TRUE(model.results().empty()); // no scan starts by itself
}

TEST(AppModel, AFailedMeasurementClearsTheDiskFigures) {
    // The flag is shared and atomic because the measuring lambda runs on a worker thread while the
    // test flips it.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    AppEnvironment environment = fakeEnvironment({});
    environment.diskSpace = [failing]() -> std::optional<model::DiskSpace> {
        if (*failing) {
            return std::nullopt;
        }
        return model::DiskSpace{10, 5};
    };
    auto model = testing::makeModel(std::move(environment));
    // makeModel returns with the first measurement, {10, 5}, already stored.
    ASSERT_TRUE(model->disk());
    *failing = true;
    QSignalSpy disk(model.get(), &AppModel::diskChanged);
    QSignalSpy refreshed(model.get(), &AppModel::systemStateRefreshed);
    // This measurement returns nullopt and must clear the stored figures, with exactly one
    // diskChanged.
    model->refreshSystemState();
    ASSERT_TRUE(refreshed.wait(testing::kHangGuardMs));
    EXPECT_EQ(model->disk(), std::nullopt);
    EXPECT_EQ(disk.count(), 1);
}

TEST(AppModel, TheLastMeasurementToFinishWins) {
    // The first measurement after start-up waits until the second has been stored.
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool isOpen = false;
        int calls = 0;
    };
    // The gate is shared with the lambda so the worker threads and the test use the same mutex and
    // flag.
    auto gate = std::make_shared<Gate>();
    AppEnvironment environment = fakeEnvironment({});
    environment.diskSpace = [gate]() -> std::optional<model::DiskSpace> {
        // Call 1 at start-up returns {1, 1}. Call 2 waits for the gate and then returns {2, 2}.
        // Call 3 returns {3, 1} at once.
        std::unique_lock lock(gate->mutex);
        const int call = ++gate->calls;
        if (call == 2) {
            gate->open.wait(lock, [&] { return gate->isOpen; });
            return model::DiskSpace{2, 2};
        }
        return model::DiskSpace{static_cast<std::int64_t>(call), 1};
    };
    auto model = testing::makeModel(std::move(environment));
    QSignalSpy refreshed(model.get(), &AppModel::systemStateRefreshed);
    model->refreshSystemState(); // call 2: held
    // Waiting until call 2 is blocked makes sure call 3 starts after it.
    ASSERT_TRUE(testing::waitFor([&] {
        std::lock_guard lock(gate->mutex);
        return gate->calls == 2;
    }));
    model->refreshSystemState(); // call 3: returns at once
    // Call 3 finishes first, so there is one refresh and the figures are {3, 1}.
    ASSERT_TRUE(testing::waitFor([&] { return refreshed.count() == 1; }));
    EXPECT_EQ(model->disk(), (model::DiskSpace{3, 1}));
    {
        std::lock_guard lock(gate->mutex);
        gate->isOpen = true;
    }
    // Opening the gate lets call 2 finish last. Its {2, 2} replaces {3, 1}, so finishing order
    // decides, not start order.
    gate->open.notify_all();
    ASSERT_TRUE(testing::waitFor([&] { return refreshed.count() == 2; }));
    EXPECT_EQ(model->disk(), (model::DiskSpace{2, 2}));
}

TEST(AppModel, FieldsNotifyOncePerRealChangeAndNeverForAnEqualValue) {
    auto model = testing::makeModel(fakeEnvironment({}));
    QSignalSpy destination(model.get(), &AppModel::destinationChanged);
    QSignalSpy pending(model.get(), &AppModel::pendingDestinationChanged);
    QSignalSpy selection(model.get(), &AppModel::selectionChanged);
    QSignalSpy support(model.get(), &AppModel::supportChanged);
    QSignalSpy trashMessage(model.get(), &AppModel::trashMessageChanged);

    // The overview equals the starting screen and the second docker call repeats the first, so
    // only docker and logs count, giving two.
    model->setDestination(SidebarDestination::overview());
    model->setDestination(SidebarDestination::category(CategoryID::docker));
    model->setDestination(SidebarDestination::category(CategoryID::docker));
    model->setDestination(SidebarDestination::category(CategoryID::logs));
    EXPECT_EQ(destination.count(), 2);

    // A held change of screen changes nothing else.
    model->setPendingDestination(SidebarDestination::about());
    // The repeat adds nothing, and holding a screen leaves the current destination unchanged.
    model->setPendingDestination(SidebarDestination::about());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(model->destination(), SidebarDestination::category(CategoryID::logs));

    model->setSelection({"a", "b"});
    // The same set in another order counts as equal, so no signal. Clearing it is the second
    // change.
    model->setSelection({"b", "a"});
    model->setSelection({});
    EXPECT_EQ(selection.count(), 2);

    // The calls give 512, then 0, then manual, which is three changes. The two repeats add none.
    model->setSupport(SupportPrompt::afterCleanup(512));
    model->setSupport(SupportPrompt::afterCleanup(512));
    model->setSupport(SupportPrompt::afterCleanup(0));
    model->setSupport(SupportPrompt::manual());
    model->setSupport(SupportPrompt::manual());
    EXPECT_EQ(support.count(), 3);

    model->setTrashMessage(QStringLiteral("No"));
    model->setTrashMessage(QStringLiteral("No"));
    // Setting the message and clearing it are two changes. The repeat in between adds none.
    model->setTrashMessage(std::nullopt);
    EXPECT_EQ(trashMessage.count(), 2);
}

TEST(AppModel, KeepsTheLanguageItStartedWith) {
    AppEnvironment environment = fakeEnvironment({});
    // The launch language is de, and the environment shares these defaults with the model.
    environment.defaults = std::make_shared<platform::MemoryUserDefaults>(
        std::map<std::string, platform::UserDefaults::Value>{
            {"AppleLanguages", platform::StringList{"de"}}});
    auto model = testing::makeModel(environment);
    // Choosing fr afterwards writes to the same defaults, yet the model keeps the de it started
    // with.
    ASSERT_TRUE(model::AppLanguage::choose(*environment.defaults, "fr"));
    EXPECT_EQ(model->launchChoice().value(), "de");
}

TEST(SupportPrompt, IdsNameTheSheetAndTellCleanupsApart) {
    EXPECT_EQ(SupportPrompt::manual().id(), QStringLiteral("manual"));
    EXPECT_EQ(SupportPrompt::afterCleanup(512).id(), QStringLiteral("cleanup-512"));
    // The amount appears in plain decimal digits with no separators.
    EXPECT_EQ(SupportPrompt::afterCleanup(1'234'567).id(), QStringLiteral("cleanup-1234567"));
    // A zero amount differs from manual both as a value and as an id.
    EXPECT_NE(SupportPrompt::afterCleanup(0), SupportPrompt::manual());
    EXPECT_NE(SupportPrompt::afterCleanup(0).id(), SupportPrompt::manual().id());
    EXPECT_EQ(SupportPrompt::afterCleanup(7), SupportPrompt::afterCleanup(7));
}

TEST(SidebarDestination, EqualAndHashedByCaseAndCategory) {
    // Seven different destinations must give seven set entries, so no two of them compare equal.
    std::unordered_set<SidebarDestination> seen{
        SidebarDestination::overview(),
        SidebarDestination::storage(),
        SidebarDestination::largeFolders(),
        SidebarDestination::category(CategoryID::projects),
        SidebarDestination::category(CategoryID::trash),
        SidebarDestination::safeList(),
        SidebarDestination::about(),
    };
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_TRUE(seen.contains(SidebarDestination::category(CategoryID::trash)));
    EXPECT_FALSE(seen.contains(SidebarDestination::category(CategoryID::logs)));
    EXPECT_EQ(SidebarDestination::category(CategoryID::logs).categoryID(), CategoryID::logs);
    // Only category destinations carry a category id.
    EXPECT_EQ(SidebarDestination::about().categoryID(), std::nullopt);
}

} // namespace
} // namespace tarvik::app
