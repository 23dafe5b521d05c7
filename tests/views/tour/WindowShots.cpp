// The main window: first launch, a scan under way, results with ticks (and the size changing),
// the question before leaving ticks, each sheet and the toast.

#include "../../app/AppTestKit.h"
#include "../../app/CleanupTestKit.h"
#include "../ScreenFixtures.h"
#include "Tour.h"

#include "app/AppModel.h"
#include "app/MoveSession.h"
#include "model/CleanerGroup.h"
#include "platform/ThreadBudget.h"
#include "platform/UserDefaults.h"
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

// The usual window size for the shots; kMinimum uses MainWindow's smallest size.
constexpr QSize kWindow(1100, 720);
constexpr QSize kMinimum(tarvik::views::MainWindow::kMinimumWidth,
                         tarvik::views::MainWindow::kMinimumHeight);

// Defaults whose damaged file was set aside as the first write found it.
class SetAsideDefaults final : public tarvik::platform::UserDefaults {
public:
    // Keeps values in memory and always reports one fixed path as the file that was set aside.
    std::optional<Value> value(const std::string& key) const override {
        return m_memory.value(key);
    }
    bool setValue(const std::string& key, Value value) override {
        return m_memory.setValue(key, std::move(value));
    }
    bool remove(const std::string& key) override { return m_memory.remove(key); }
    std::optional<std::string> setAsideFile() const override {
        return "/home/tester/.config/Tarvik/defaults.json.unreadable-2026-12-16T00-48-46Z";
    }

private:
    tarvik::platform::MemoryUserDefaults m_memory;
};

} // namespace

TARVIK_TOUR(window) {
    using namespace tarvik;
    const std::vector<CategoryID> developer = model::categories(model::CleanerGroup::developer);
    const std::vector<CategoryID> everyday = model::categories(model::CleanerGroup::everyday);
    // The results take their time from the same fake clock as the model's environment, so their
    // ages come out consistent.
    const auto now = testing::fakeEnvironment({}).now();
    // The developer categories come from a scanner that is never held. The everyday ones come from
    // one that can be held to freeze a scan halfway.
    testing::FakeScanner fast(developer, testing::homeResults(developer, now));
    testing::FakeScanner slow(everyday, testing::homeResults(everyday, now));
    app::AppEnvironment environment = testing::fakeEnvironment({&fast, &slow});
    environment.remover = std::make_shared<testing::FakeRemover>();
    // A 60-second toast is still on screen when the shots that follow it are taken.
    environment.toastDuration = std::chrono::milliseconds(60'000);
    testing::analyzeLikeAHome(environment);
    auto model = testing::makeModel(std::move(environment));
    {
        views::AppShell shell(*model);
        views::MainWindow& window = shell.mainWindow();
        tour.save(window, QStringLiteral("window-first-launch"), kWindow);
        // A category before any scan, with one of the longest names, at both sizes.
        model->setDestination(app::SidebarDestination::category(CategoryID::leftovers));
        tour.save(window, QStringLiteral("window-category-idle"), kWindow);
        tour.save(window, QStringLiteral("window-minimum-category-idle"), kMinimum);
        model->setDestination(app::SidebarDestination::overview());

        // The slow scanner is held before the scan starts. Once one of its scans is waiting, the
        // fast scanner's results are in, so the shot shows a partial scan.
        slow.hold();
        model->startScan();
        static_cast<void>(testing::waitFor([&] { return slow.waiting() == 1; }));
        tour.settle(300);
        tour.save(window, QStringLiteral("window-scanning"), kWindow);

        // The held scan is let go, and the window waits until scanning ends before anything is
        // ticked.
        slow.release();
        static_cast<void>(testing::waitFor([&] { return !model->isBusyScanning(); }));
        model->setDestination(app::SidebarDestination::category(CategoryID::packageCaches));
        // Every item in two categories is ticked, so the selection bar shows their total.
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
            // The size's animation is paused at half its duration. A paused animation is not
            // Running, so save does not wait for it and the digits are caught mid-roll. The
            // animation is then resumed and the item ticked again.
            size->motion()->pause();
            size->motion()->setCurrentTime(size->motion()->duration() / 2);
            tour.save(window, QStringLiteral("window-selection-rolling"), kWindow);
            size->motion()->resume();
        }
        model->setSelected(untick, true);

        // Asking to leave while items are ticked brings up the prompt. It is closed as rejected
        // before the tour goes on.
        model->requestDestination(app::SidebarDestination::storage());
        QMessageBox* prompt = shell.root().sheets()->prompt();
        if (prompt) {
            tour.save(window, QStringLiteral("window-prompt"), kWindow);
            prompt->done(QDialog::Rejected);
        }

        model->prepareCleanup();
        // Each sheet shot is taken only if the host has that sheet open; otherwise the shot is
        // skipped.
        if (shell.root().sheets()->cleanupSheet()) {
            tour.save(window, QStringLiteral("window-sheet-cleanup"), kWindow);
            model->closeCleanup();
        }
        tour.settle();

        auto move =
            std::make_shared<app::MoveSession>(model->result(CategoryID::appCaches).items.at(0),
                                               QStringLiteral("/media/tester/Archive"));
        // The move session is set directly through the test access rather than through the
        // chooser.
        app::AppModelTestAccess::setMove(*model, move);
        if (shell.root().sheets()->moveSheet()) {
            tour.save(window, QStringLiteral("window-sheet-move"), kWindow);
            // The move is given an outcome before closeMove.
            move->setOutcome(services::Mover::Moved{"/media/tester/Archive/logs-1"});
            model->closeMove();
        }
        tour.settle();

        // A support prompt after a cleanup that freed 4,200,000,000 bytes.
        model->setSupport(app::SupportPrompt::afterCleanup(4'200'000'000));
        if (shell.root().sheets()->supportSheet()) {
            tour.save(window, QStringLiteral("window-sheet-support"), kWindow);
            model->setSupport(std::nullopt);
        }
        tour.settle();

        // The folder chooser of a move, at its usual and its smallest size.
        views::chooseDiskAndMove(*model, model->result(CategoryID::appCaches).items.at(1), &window);
        // The chooser is found by its object name among the window's children and saved twice: at
        // its own size, then at its minimum size.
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
            // The names become window-minimum-dashboard, window-minimum-category and
            // window-minimum-storage.
            tour.save(window, QStringLiteral("window-minimum-%1").arg(QLatin1String(name)),
                      kMinimum);
        }
        shell.root().setSidebarShown(false);
        tour.save(window, QStringLiteral("window-sidebar-hidden"), kWindow);
        shell.root().setSidebarShown(true);
        model->setDestination(app::SidebarDestination::category(CategoryID::packageCaches));

        // Adding an item to the safe list brings up the toast, and 400 ms lets it appear before
        // the shot.
        model->addToSafeList(model->result(CategoryID::appCaches).items.at(0));
        tour.settle(400);
        tour.save(window, QStringLiteral("window-toast"), kWindow);

        // A warning: the storage analysis refused for want of a thread.
        platform::ThreadBudget::refuseThreadStarts(true);
        model->analyzeStorage();
        platform::ThreadBudget::refuseThreadStarts(false);
        tour.settle(400);
        tour.save(window, QStringLiteral("window-toast-warning"), kWindow);
    }
    {
        // A settings file that couldn't be read was set aside: the toast names it by its path.
        app::AppEnvironment started = testing::fakeEnvironment({});
        started.toastDuration = std::chrono::milliseconds(60'000);
        // A fresh model whose defaults report a set-aside file, so its window shows that toast as
        // it starts.
        started.defaults = std::make_shared<SetAsideDefaults>();
        auto restarted = testing::makeModel(std::move(started));
        views::AppShell shell(*restarted);
        tour.settle(400);
        tour.save(shell.mainWindow(), QStringLiteral("window-toast-settings-set-aside"), kWindow);
    }
}
