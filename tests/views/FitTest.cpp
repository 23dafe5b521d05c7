// Every screen, sheet and alert in every language, at the window's default and smallest sizes:
// nothing is wider than what holds it and no text is cut without an ellipsis and its whole text
// as a tooltip. Each language runs in a process of its own; a failure names the screen, the
// language and the size.

#include "ScreenFixtures.h"
#include "ShellTestKit.h"

#include "app/CleanupSession.h"
#include "app/InterfaceLanguage.h"
#include "app/MoveSession.h"
#include "model/CleanerGroup.h"
#include "model/NotScanned.h"
#include "model/Text.h"
#include "services/Mover.h"
#include "services/Remover.h"
#include "services/UpdateChecker.h"
#include "views/shell/MainWindow.h"

#include <QAbstractAnimation>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::views {
namespace {

using app::CleanupSession;
using app::SidebarDestination;
using model::CategoryID;

// Pairs a window size with the label that expectFits puts into a failure message, such as
// "minimum".
struct WindowSize {
    QSize size;
    const char* name;
};

// The two sizes at which every screen and sheet is checked. Default comes first, so the second
// pass of expectEveryScreenFits starts at the minimum size and resizes back up to the default.
const WindowSize kSizes[] = {
    {{MainWindow::kDefaultWidth, MainWindow::kDefaultHeight}, "default"},
    {{MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, "minimum"},
};

// Gives a readable screen name for failure messages. Only the category kind reads categoryID(),
// which it dereferences, so a category destination is the one case that needs an ID present.
QString destinationName(const SidebarDestination& destination) {
    switch (destination.kind()) {
    case SidebarDestination::Kind::overview:
        return QStringLiteral("dashboard");
    case SidebarDestination::Kind::storage:
        return QStringLiteral("storage");
    case SidebarDestination::Kind::largeFolders:
        return QStringLiteral("Large Folders");
    case SidebarDestination::Kind::category:
        return QStringLiteral("category %1")
            .arg(QString::fromUtf8(model::rawValue(*destination.categoryID())));
    case SidebarDestination::Kind::safeList:
        return QStringLiteral("Safe List");
    case SidebarDestination::Kind::about:
        return QStringLiteral("About");
    }
    // Reached only if kind() holds a value that none of the cases name; the failure message then
    // starts with just its suffix.
    return {};
}

// Lists the overview first, then one screen per category in the order allCategories gives, then
// the four fixed screens. So with N categories there are N + 5 screens.
std::vector<SidebarDestination> everyScreen() {
    std::vector<SidebarDestination> screens{SidebarDestination::overview()};
    for (CategoryID category : model::allCategories()) {
        screens.push_back(SidebarDestination::category(category));
    }
    for (const auto& other : {SidebarDestination::storage(), SidebarDestination::largeFolders(),
                              SidebarDestination::safeList(), SidebarDestination::about()}) {
        screens.push_back(other);
    }
    return screens;
}

// The main window over a home's scan, its storage analysis with large folders, a safe list and
// the statistics of a few weeks.
class FitWindow {
public:
    // Each scanner gets its results before the model is built, because the environment that holds
    // the scanners' addresses is moved into the model at the end of this constructor.
    FitWindow()
        : m_developer(model::categories(model::CleanerGroup::developer)),
          m_everyday(model::categories(model::CleanerGroup::everyday)) {
        app::AppEnvironment environment = testing::fakeEnvironment({&m_developer, &m_everyday});
        // Taken once, so the scanners' results and the large-folders report share one moment.
        const auto now = environment.now();
        m_developer.setOutputs(testing::homeResults(m_developer.categories(), now));
        m_everyday.setOutputs(testing::homeResults(m_everyday.categories(), now));
        // Removals go to a fake, so the cleanup sheet can run without touching files.
        environment.remover = std::make_shared<testing::FakeRemover>();
        environment.trashScanner = &m_everyday;
        // The environment always reports that full disk access is missing.
        environment.hasFullDiskAccess = [] { return false; };
        // Update checks always answer "up to date" at once.
        environment.checkForUpdates = [] {
            return services::UpdateChecker::Result(services::UpdateChecker::UpToDate{});
        };
        // Ignores the request, the progress and the stop token, and returns the same report on
        // every call, so the storage screen looks the same at every size.
        environment.analyzeStorage = [now](const services::StorageAnalyzer::Request&,
                                           model::ScanProgress&, std::stop_token) {
            return testing::largeFoldersReport("/home/tester", now);
        };
        testing::storeStatistics(environment);
        model = testing::makeModel(std::move(environment));
        testing::fillSafeList(*model);
        // Both callbacks do nothing: the first returns false for any widget, and the second is
        // empty.
        shell = std::make_unique<AppShell>(
            *model, [](QWidget*) { return false; }, [] {});
        // Shown so that layouts get real geometry and findVisible can find the window's buttons
        // and boxes.
        window().show();
    }
    // Resets the shell first, because it holds a reference to *model, and then the model. Both
    // must go before the scanners, which are declared later and so are destroyed first. The model
    // still holds their addresses.
    ~FitWindow() {
        shell.reset();
        model.reset();
    }

    MainWindow& window() { return shell->mainWindow(); }
    // root().sheets() gives a pointer. It is dereferenced unchecked, so this assumes the shell's
    // root always has a sheet host.
    SheetHost& sheets() { return *shell->root().sheets(); }

    // The scan must have finished before the storage analysis is asked for. A failed ASSERT_TRUE
    // here ends only this helper, not the test that called it.
    void scanAndAnalyze() {
        model->startScan();
        ASSERT_TRUE(
            testing::waitFor([&] { return model->hasScanned() && !model->isBusyScanning(); }));
        model->analyzeStorage();
        ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    }

    // Collects items from four categories in this fixed order, so front() is the first projects
    // item when projects has any. The result is empty when none of the four has items.
    std::vector<model::CleanupItem> someItems() {
        std::vector<model::CleanupItem> items;
        for (CategoryID category : {CategoryID::projects, CategoryID::worktrees, CategoryID::docker,
                                    CategoryID::simulators}) {
            for (const model::CleanupItem& item : model->result(category).items) {
                items.push_back(item);
            }
        }
        return items;
    }

    // Public so that tests can drive the model and reach the settings window directly.
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<AppShell> shell;

private:
    testing::FakeScanner m_developer;
    testing::FakeScanner m_everyday;
};

// Parameterised by a language code; each instantiation at the end of the file passes exactly one.
class Fit : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Runs before each test builds its FitWindow, so every widget is created with this
        // language already installed.
        app::InterfaceLanguage::install(GetParam(), testing::widgetApplication());
    }
    void TearDown() override { testing::restoreEnglish(); }

    // root at rest, checked; a failure names what, the language and the size.
    void expectFits(QWidget& root, const QString& what, const WindowSize& size) {
        // Layouts are settled, then finite animations are waited out, then layouts are settled
        // again. Animations that finish can move or resize widgets, so measuring before that could
        // report sizes that are about to change.
        testing::settleLayouts(root);
        static_cast<void>(QTest::qWaitFor([&] {
            const auto motions = root.findChildren<QAbstractAnimation*>();
            return std::none_of(motions.begin(), motions.end(), [](QAbstractAnimation* motion) {
                // A loop count of -1 means the animation repeats forever, so waiting for it to
                // stop would always time out; only finite running animations are waited on.
                return motion->state() == QAbstractAnimation::Running && motion->loopCount() != -1;
            });
        }));
        testing::settleLayouts(root);
        const QStringList wide = testing::widerThanTheirParents(root);
        const QStringList cut = testing::cutTexts(root);
        if (!wide.isEmpty() || !cut.isEmpty()) {
            // One message per failing check, e.g. "cleanup sheet, language de, minimum size
            // (W×H):" followed by a line for overwide widgets and/or one for cut texts.
            ADD_FAILURE() << what.toStdString() << ", language " << GetParam() << ", " << size.name
                          << " size (" << size.size.width() << "×" << size.size.height() << "):"
                          << (wide.isEmpty() ? std::string()
                                             : "\n  wider than their parents: " +
                                                   wide.join(QStringLiteral("; ")).toStdString())
                          << (cut.isEmpty()
                                  ? std::string()
                                  : "\n  cut: " + cut.join(QStringLiteral(" | ")).toStdString());
        }
    }

    void resize(FitWindow& fit, const WindowSize& size) {
        fit.window().resize(size.size);
        // Waits until the window reports exactly the requested size; a window that settles at any
        // other size fails here.
        ASSERT_TRUE(testing::waitFor([&] { return fit.window().size() == size.size; }));
    }

    // For each size, visits every screen through the model. The when suffix tells the two passes
    // apart in messages, e.g. "storage after a scan".
    void expectEveryScreenFits(FitWindow& fit, const QString& when) {
        for (const WindowSize& size : kSizes) {
            resize(fit, size);
            for (const SidebarDestination& screen : everyScreen()) {
                fit.model->setDestination(screen);
                expectFits(fit.window(), destinationName(screen) + when, size);
            }
        }
    }
};

TEST_P(Fit, EveryScreenBeforeAndAfterAScan) {
    FitWindow fit;
    // Before any scan, screens show their empty and not-yet-scanned states.
    expectEveryScreenFits(fit, QStringLiteral(" before a scan"));
    fit.scanAndAnalyze();
    expectEveryScreenFits(fit, QStringLiteral(" after a scan"));
}

TEST_P(Fit, TheSettingsTabs) {
    FitWindow fit;
    QWidget& settings = fit.shell->settingsWindow();
    settings.show();
    auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("settings.tabs"));
    ASSERT_TRUE(tabs);
    // The settings window is not resized; it is checked at whatever size it has once shown,
    // labelled "its own".
    const WindowSize own{settings.size(), "its own"};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // Tab numbers in messages count from 1, so index 0 is reported as "Settings tab 1".
        expectFits(settings, QStringLiteral("Settings tab %1").arg(tab + 1), own);
    }
}

// Each sheet is opened, checked, then closed, and its disappearance is awaited before the next
// opens. So only one sheet is on screen per check, and each size starts clean.
TEST_P(Fit, EverySheetAndAlert) {
    FitWindow fit;
    fit.scanAndAnalyze();
    app::AppModel& model = *fit.model;
    const std::vector<model::CleanupItem> items = fit.someItems();
    ASSERT_FALSE(items.empty());
    // The first collected item, used below for both moves and the ticked-item question.
    const model::CleanupItem& large = items.front();
    for (const WindowSize& size : kSizes) {
        resize(fit, size);
        QWidget& window = fit.window();

        // The cleanup sheet through its phases, and the question before a permanent removal.
        auto session = std::make_shared<CleanupSession>(items);
        app::AppModelTestAccess::setCleanup(model, session);
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().cleanupSheet() != nullptr; }));
        expectFits(window, QStringLiteral("cleanup sheet"), size);
        {
            auto* primary =
                testing::findVisible<QPushButton>(window, QStringLiteral("cleanup.primary"));
            ASSERT_TRUE(primary);
            // In the sheet's first phase the primary button is expected to bring up the question
            // before a permanent removal.
            primary->click();
            QMessageBox* question = nullptr;
            ASSERT_TRUE(testing::waitFor([&] {
                question = testing::findVisible<QMessageBox>(
                    window, QStringLiteral("cleanup.confirmPermanent"));
                return question != nullptr;
            }));
            expectFits(window, QStringLiteral("permanent removal question"), size);
            question->reject();
            // Lets the dismissal be processed before the session is pushed into later phases.
            testing::flushPostedEvents();
        }
        // The first item is shown as trashed, and a long path is set as current, to test how the
        // sheet cuts it.
        session->setPhase(CleanupSession::Phase::running);
        session->record(items[0], services::Remover::MovedToTrash{});
        session->setCurrent("/home/tester/Projects/a-very-long-client-project-name/packages/"
                            "web-frontend/node_modules/.cache/webpack/some-long-folder");
        expectFits(window, QStringLiteral("cleanup sheet while running"), size);
        // The remaining items alternate: even indices fail with a localized reason, and odd ones
        // are trashed. With five items, 1 and 3 are trashed and 2 and 4 fail.
        for (std::size_t index = 1; index < items.size(); ++index) {
            session->record(
                items[index],
                index % 2 == 0
                    ? services::Remover::Outcome(services::Remover::Failed{model::Text::localized(
                          "It changed since the scan. Scan again.",
                          "Why an item was not removed: it is no longer what "
                          "the scan saw")})
                    : services::Remover::Outcome(services::Remover::MovedToTrash{}));
        }
        // The result screen can show a gain of 103,620,000,000 − 100,412,000,000 = 3,208,000,000
        // bytes.
        session->setFreeBefore(100'412'000'000);
        session->setFreeAfter(103'620'000'000);
        session->setPhase(CleanupSession::Phase::finished);
        expectFits(window, QStringLiteral("cleanup result"), size);
        model.closeCleanup();
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().cleanupSheet() == nullptr; }));

        // The move sheet while checking and copying, moved, and refused for want of space.
        const QString destination = QStringLiteral("/media/tester/Backup Disk/Archive/Videos");
        // The destination has spaces and several levels so that long paths are tested too.
        auto move = std::make_shared<app::MoveSession>(large, destination);
        app::AppModelTestAccess::setMove(model, move);
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().moveSheet() != nullptr; }));
        expectFits(window, QStringLiteral("move sheet while checking"), size);
        // 5,930,000,000 of 14,200,000,000 bytes copied is about 42%.
        move->setTotal(14'200'000'000);
        move->setCopied(5'930'000'000);
        expectFits(window, QStringLiteral("move sheet while copying"), size);
        // With what earlier moves left there (space given back, a folder kept and one that
        // couldn't be removed) and this move's own work folder, which couldn't be removed.
        move->setOutcome(services::Mover::Moved{
            destination.toStdString() + "/holiday.mov",
            2'400'000'000,
            {destination.toStdString() + "/Tarvik kept from a move 4F2A91C0"},
            destination.toStdString() + "/Tarvik unfinished move 7C01D3E5",
            51'200'000,
            {{destination.toStdString() + "/Tarvik unfinished move 1B2C3D4E", 8'192'000}}});
        expectFits(window, QStringLiteral("move sheet after moving"), size);
        model.closeMove();
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().moveSheet() == nullptr; }));
        // The outcome is set before the sheet is awaited, so the sheet first appears already
        // refused rather than checking.
        auto refused = std::make_shared<app::MoveSession>(large, destination);
        app::AppModelTestAccess::setMove(model, refused);
        refused->setOutcome(
            services::Mover::Failed{*services::Mover::spaceProblem(14'200'000'000, 9'800'000'000)});
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().moveSheet() != nullptr; }));
        expectFits(window, QStringLiteral("move sheet refused"), size);
        model.closeMove();
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().moveSheet() == nullptr; }));

        // The donation sheet on request and after a cleanup.
        for (const auto& prompt :
             {app::SupportPrompt::manual(), app::SupportPrompt::afterCleanup(4'200'000'000)}) {
            // The manual prompt and the after-cleanup prompt with 4,200,000,000 bytes both use the
            // same label in failure messages.
            model.setSupport(prompt);
            ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().supportSheet() != nullptr; }));
            expectFits(window, QStringLiteral("support sheet"), size);
            model.setSupport(std::nullopt);
            ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().supportSheet() == nullptr; }));
        }

        // The question before leaving ticked items, and the Trash's failure.
        model.setDestination(SidebarDestination::category(CategoryID::projects));
        model.setSelected(large, true);
        model.requestDestination(SidebarDestination::storage());
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().prompt() != nullptr; }));
        expectFits(window, QStringLiteral("question before leaving ticked items"), size);
        fit.sheets().prompt()->done(QDialog::Rejected);
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().prompt() == nullptr; }));
        // Unticked again so that later destination changes in this loop and at the next size raise
        // no prompt.
        model.setSelected(large, false);
        model.setTrashMessage(QString::fromStdString(model::workNotStarted()));
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().trashAlert() != nullptr; }));
        expectFits(window, QStringLiteral("alert after the Trash failed"), size);
        model.setTrashMessage(std::nullopt);
        ASSERT_TRUE(testing::waitFor([&] { return fit.sheets().trashAlert() == nullptr; }));

        // The confirmation before emptying the Trash.
        model.setDestination(SidebarDestination::category(CategoryID::trash));
        // Settled first so that the Empty Trash button is laid out before findVisible looks for
        // it.
        testing::settleLayouts(window);
        auto* empty =
            testing::findVisible<QPushButton>(window, QStringLiteral("category.emptyTrash"));
        ASSERT_TRUE(empty);
        empty->click();
        QMessageBox* confirm = nullptr;
        ASSERT_TRUE(testing::waitFor([&] {
            confirm = testing::findVisible<QMessageBox>(
                window, QStringLiteral("category.confirmEmptyTrash"));
            return confirm != nullptr;
        }));
        expectFits(window, QStringLiteral("Empty Trash confirmation"), size);
        // Rejected and flushed so that the next size begins with no box open.
        confirm->reject();
        testing::flushPostedEvents();
    }
}

TEST_P(Fit, TheQuitAlert) {
    FitWindow fit;
    // Queued before askWithAlert is called, so it can only run once events are processed during
    // that call. It checks the first visible message box among the top-level windows at its own
    // size, then rejects it.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<QMessageBox*>(top); alert && alert->isVisible()) {
                expectFits(*alert, QStringLiteral("quit alert"),
                           WindowSize{alert->size(), "its own"});
                alert->reject();
                return;
            }
        }
        // Reached when no visible QMessageBox was among the top-level widgets when the timer
        // fired.
        ADD_FAILURE() << "no quit alert";
    });
    static_cast<void>(AppShell::askWithAlert(&fit.window()));
}

// Each language in a process of its own: the ctest names say which one failed.
INSTANTIATE_TEST_SUITE_P(en, Fit, ::testing::Values("en"));
// The prefix becomes part of each test's name, e.g. "de/Fit.TheQuitAlert/0", which is how a
// failing run names its language.
INSTANTIATE_TEST_SUITE_P(de, Fit, ::testing::Values("de"));
INSTANTIATE_TEST_SUITE_P(es, Fit, ::testing::Values("es"));
INSTANTIATE_TEST_SUITE_P(fr, Fit, ::testing::Values("fr"));
INSTANTIATE_TEST_SUITE_P(id, Fit, ::testing::Values("id"));
INSTANTIATE_TEST_SUITE_P(it, Fit, ::testing::Values("it"));
INSTANTIATE_TEST_SUITE_P(nl, Fit, ::testing::Values("nl"));
INSTANTIATE_TEST_SUITE_P(pl, Fit, ::testing::Values("pl"));
// A prefix must be a valid identifier, so the hyphen in "pt-BR" becomes an underscore; the zh
// lines below do the same.
INSTANTIATE_TEST_SUITE_P(pt_BR, Fit, ::testing::Values("pt-BR"));
INSTANTIATE_TEST_SUITE_P(tr, Fit, ::testing::Values("tr"));
INSTANTIATE_TEST_SUITE_P(vi, Fit, ::testing::Values("vi"));
INSTANTIATE_TEST_SUITE_P(ru, Fit, ::testing::Values("ru"));
INSTANTIATE_TEST_SUITE_P(uk, Fit, ::testing::Values("uk"));
INSTANTIATE_TEST_SUITE_P(ja, Fit, ::testing::Values("ja"));
INSTANTIATE_TEST_SUITE_P(ko, Fit, ::testing::Values("ko"));
INSTANTIATE_TEST_SUITE_P(zh_Hans, Fit, ::testing::Values("zh-Hans"));
INSTANTIATE_TEST_SUITE_P(zh_Hant, Fit, ::testing::Values("zh-Hant"));

} // namespace
} // namespace tarvik::views
