/*
 * Runs a shared gtest fixture that builds the real model and application shell over two fake
 * scanners, a fake remover, a fake storage and an update check that always reports up to date,
 * then shows the window. SetUp applies the optional configure hook to the environment before the
 * model is made. The shell is built over that model. TearDown releases the shell before the model.
 * The helpers run a scan, look items up by id across every category's results, and tick them.
 */
#include "ShellTestKit.h"

#include "services/UpdateChecker.h"
#include "support/HangGuard.h"

#include <QApplication>

namespace tarvik::views {

void WindowFixture::SetUp() {
    testing::widgetApplication();
    // Both scanners feed the model, and the projects scanner also serves as the trash scanner.
    app::AppEnvironment environment = testing::fakeEnvironment({&caches, &projects}, storage);
    environment.remover = remover;
    environment.trashScanner = &projects;
    environment.checkForUpdates = [] {
        return services::UpdateChecker::Result(services::UpdateChecker::UpToDate{});
    };
    // This hook is the last chance to change the environment, because makeModel takes it by move.
    if (configure) {
        configure(environment);
    }
    model = testing::makeModel(std::move(environment));
    shell = std::make_unique<AppShell>(
        *model, [](QWidget*) { return false; }, [] {});
    window().show();
    window().activateWindow();
    // The wait's result is discarded, so a window that never becomes active does not fail SetUp.
    static_cast<void>(QTest::qWaitForWindowActive(&window(), testing::kHangGuardMs));
}

void WindowFixture::TearDown() {
    // The shell is destroyed before the model it refers to.
    shell.reset();
    model.reset();
}

void WindowFixture::scan() {
    model->startScan();
    // The scan counts as finished only when it has run and is no longer busy; ASSERT_TRUE here
    // returns only from scan().
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned() && !model->isBusyScanning(); }));
}

model::CleanupItem WindowFixture::item(const std::string& id) const {
    for (const auto& [category, result] : model->results()) {
        for (const model::CleanupItem& found : result.items) {
            if (found.id == id) {
                return found;
            }
        }
    }
    // A missing id records a failure and returns a default item, so the calling test keeps
    // running.
    ADD_FAILURE() << "no item " << id;
    return {};
}

void WindowFixture::tick(const std::string& id) {
    model->setSelected(item(id), true);
}

} // namespace tarvik::views
