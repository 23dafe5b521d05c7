// The main window: first launch, a scan under way, results with ticks (and the size changing),
// the question before leaving ticks, each sheet and the toast.

#include "../../app/AppTestKit.h"
#include "../../app/CleanupTestKit.h"
#include "Tour.h"
#include "TourFixtures.h"

#include "app/AppModel.h"
#include "app/MoveSession.h"
#include "model/CleanerGroup.h"
#include "platform/WalkBudget.h"
#include "views/category/ItemMenu.h"
#include "views/look/RollingLabel.h"
#include "views/shell/AppShell.h"
#include "views/shell/RootView.h"
#include "views/shell/SheetHost.h"

#include <QDialog>
#include <QMessageBox>
#include <QVariantAnimation>

namespace {

using tarvik::model::CategoryID;
namespace testing = tarvik::testing;

constexpr QSize kWindow(1100, 720);
constexpr QSize kMinimum(tarvik::views::MainWindow::kMinimumWidth,
                         tarvik::views::MainWindow::kMinimumHeight);

// Sizes that look like a real home folder; a few categories find nothing.
tarvik::model::ScanResults outputs(const std::vector<CategoryID>& categories) {
    tarvik::model::ScanResults results;
    std::int64_t size = 23'400'000'000;
    int n = 0;
    for (CategoryID category : categories) {
        std::vector<tarvik::model::CleanupItem> items;
        if (n % 4 != 3) {
            const std::string id = std::string(tarvik::model::rawValue(category));
            items.push_back(
                testing::trashItem(id + "-1", category, {"/home/tester/" + id + "1"}, size));
            items.push_back(
                testing::trashItem(id + "-2", category, {"/home/tester/" + id + "2"}, size / 3));
        }
        results[category] = testing::outputOf(std::move(items));
        size = size * 5 / 9 + 7'300'000;
        ++n;
    }
    return results;
}

} // namespace

TARVIK_TOUR(window) {
    using namespace tarvik;
    const std::vector<CategoryID> developer = model::categories(model::CleanerGroup::developer);
    const std::vector<CategoryID> everyday = model::categories(model::CleanerGroup::everyday);
    testing::FakeScanner fast(developer, outputs(developer));
    testing::FakeScanner slow(everyday, outputs(everyday));
    app::AppEnvironment environment = testing::fakeEnvironment({&fast, &slow});
    environment.remover = std::make_shared<testing::FakeRemover>();
    environment.toastDuration = std::chrono::milliseconds(60'000);
    tour::analyzeLikeAHome(environment);
    auto model = testing::makeModel(std::move(environment));
    {
        views::AppShell shell(*model);
        views::MainWindow& window = shell.mainWindow();
        tour.save(window, QStringLiteral("window-first-launch"), kWindow);

        slow.hold();
        model->startScan();
        static_cast<void>(testing::waitFor([&] { return slow.waiting() == 1; }));
        tour.settle(300);
        tour.save(window, QStringLiteral("window-scanning"), kWindow);

        slow.release();
        static_cast<void>(testing::waitFor([&] { return !model->isBusyScanning(); }));
        model->setDestination(app::SidebarDestination::category(CategoryID::packageCaches));
        for (CategoryID category : {CategoryID::packageCaches, CategoryID::appCaches}) {
            for (const auto& item : model->result(category).items) {
                model->setSelected(item, true);
            }
        }
        tour.save(window, QStringLiteral("window-results-ticked"), kWindow);

        // One tick less: the size's changed digits held halfway through their roll.
        const model::CleanupItem untick = model->result(CategoryID::appCaches).items.front();
        model->setSelected(untick, false);
        if (auto* size =
                window.findChild<views::RollingLabel*>(QStringLiteral("selectionBar.size"))) {
            size->motion()->pause();
            size->motion()->setCurrentTime(size->motion()->duration() / 2);
            tour.save(window, QStringLiteral("window-selection-rolling"), kWindow);
            size->motion()->resume();
        }
        model->setSelected(untick, true);

        model->requestDestination(app::SidebarDestination::storage());
        QMessageBox* prompt = shell.root().sheets()->prompt();
        if (prompt) {
            tour.save(window, QStringLiteral("window-prompt"), kWindow);
            prompt->done(QDialog::Rejected);
        }

        model->prepareCleanup();
        if (shell.root().sheets()->cleanupSheet()) {
            tour.save(window, QStringLiteral("window-sheet-cleanup"), kWindow);
            model->closeCleanup();
        }
        tour.settle();

        auto move =
            std::make_shared<app::MoveSession>(model->result(CategoryID::appCaches).items.at(0),
                                               QStringLiteral("/media/tester/Archive"));
        app::AppModelTestAccess::setMove(*model, move);
        if (shell.root().sheets()->moveSheet()) {
            tour.save(window, QStringLiteral("window-sheet-move"), kWindow);
            move->setOutcome(services::Mover::Moved{"/media/tester/Archive/logs-1"});
            model->closeMove();
        }
        tour.settle();

        model->setSupport(app::SupportPrompt::afterCleanup(4'200'000'000));
        if (shell.root().sheets()->supportSheet()) {
            tour.save(window, QStringLiteral("window-sheet-support"), kWindow);
            model->setSupport(std::nullopt);
        }
        tour.settle();

        // The folder chooser of a move, at its usual and its smallest size.
        views::chooseDiskAndMove(*model, model->result(CategoryID::appCaches).items.at(1), &window);
        if (auto* chooser = window.findChild<QDialog*>(QStringLiteral("folderChooser"))) {
            tour.save(*chooser, QStringLiteral("window-move-chooser"), chooser->size());
            tour.save(*chooser, QStringLiteral("window-move-chooser-minimum"),
                      chooser->minimumSize());
            chooser->reject();
        }
        tour.settle();

        // The smallest window: nothing may be cut or wrap inside a number and its unit.
        for (const auto& [destination, name] :
             {std::pair{app::SidebarDestination::overview(), "dashboard"},
              std::pair{app::SidebarDestination::category(CategoryID::packageCaches), "category"},
              std::pair{app::SidebarDestination::storage(), "storage"}}) {
            model->setDestination(destination);
            tour.save(window, QStringLiteral("window-minimum-%1").arg(QLatin1String(name)),
                      kMinimum);
        }
        shell.root().setSidebarShown(false);
        tour.save(window, QStringLiteral("window-sidebar-hidden"), kWindow);
        shell.root().setSidebarShown(true);
        model->setDestination(app::SidebarDestination::category(CategoryID::packageCaches));

        model->addToSafeList(model->result(CategoryID::appCaches).items.at(0));
        tour.settle(400);
        tour.save(window, QStringLiteral("window-toast"), kWindow);

        // A warning: the storage analysis refused for want of a thread.
        platform::WalkBudget::refuseThreadStarts(true);
        model->analyzeStorage();
        platform::WalkBudget::refuseThreadStarts(false);
        tour.settle(400);
        tour.save(window, QStringLiteral("window-toast-warning"), kWindow);
    }
}
