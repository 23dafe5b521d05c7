// The Settings window's tabs, the safe list with entries and empty, the about screen with and
// without an update, and the donation sheet on request and after a cleanup.

#include "../../app/AppTestKit.h"
#include "../ScreenFixtures.h"
#include "Tour.h"

#include "views/settings/AboutView.h"
#include "views/settings/SafeListView.h"
#include "views/settings/SettingsView.h"
#include "views/settings/SupportView.h"

#include <QTabWidget>

namespace tarvik::views {
namespace {

using namespace std::chrono_literals;
using services::UpdateChecker;

// Builds a model whose update site reports version 1.4.2, build 142. With an update result, the
// check is replaced by one that returns it, then run once and waited on, so the About screen shows
// that result and not a check still under way. Without one, no check is started.
std::unique_ptr<app::AppModel> tourModel(std::optional<UpdateChecker::Result> update = {}) {
    app::AppEnvironment environment = testing::fakeEnvironment({});
    environment.updateSite.host = "tarvik.app";
    environment.updateSite.currentVersion = "1.4.2";
    environment.updateSite.currentBuild = 142;
    // Installing in place is reported as unavailable for every shot built here.
    environment.canInstallHere = [] { return false; };
    if (update) {
        environment.checkForUpdates = [update] { return *update; };
    }
    auto model = testing::makeModel(std::move(environment));
    if (update) {
        model->checkForUpdates();
        testing::waitFor([&] { return !model->isCheckingForUpdates(); });
    }
    return model;
}

} // namespace
} // namespace tarvik::views

TARVIK_TOUR(settings) {
    using namespace tarvik::views;
    using tarvik::services::UpdateChecker;
    {
        auto model = tourModel();
        // The list is filled before the view is built, so the view opens with the entries already
        // there.
        tarvik::testing::fillSafeList(*model);
        SafeListView view(*model);
        tour.save(view, QStringLiteral("safe-list"), QSize(900, 760));
    }
    {
        auto model = tourModel();
        SafeListView view(*model);
        tour.save(view, QStringLiteral("safe-list-empty"), QSize(900, 560));
    }
    {
        auto model = tourModel();
        // The roots are stored before SettingsView is built, so its first tab opens listing these
        // three folders.
        model->settings().store().setScanRoots(
            {"/home/tester", "/home/tester/Projects", "/media/tester/Archive/src"});
        SettingsView view(*model);
        tour.save(view, QStringLiteral("settings-scan-folders"));
        // Index 1 is the second tab. The tab widget must carry the object name settings.tabs,
        // because findChild returns null otherwise. The view stays shown, so the next save keeps
        // its current size.
        view.findChild<QTabWidget*>(QStringLiteral("settings.tabs"))->setCurrentIndex(1);
        tour.save(view, QStringLiteral("settings-access"));
    }
    {
        auto model = tourModel();
        AboutView view(*model);
        tour.save(view, QStringLiteral("about"), QSize(900, 1300));
    }
    {
        UpdateChecker::Release release;
        release.version = "1.5.0";
        release.build = 150;
        // The release, 1.5.0 build 150, is newer than the site's 1.4.2 build 142, so the check
        // reports it as available.
        auto model = tourModel(UpdateChecker::Result(UpdateChecker::Available{release}));
        AboutView view(*model);
        tour.save(view, QStringLiteral("about-update-available"), QSize(900, 700));
    }
    {
        auto model = tourModel(UpdateChecker::Result(UpdateChecker::UpToDate{}));
        AboutView view(*model);
        tour.save(view, QStringLiteral("about-up-to-date"), QSize(900, 700));
    }
    {
        // std::nullopt gives no cleanup figure: the sheet as opened on request.
        SupportView sheet(std::nullopt);
        tour.save(sheet, QStringLiteral("support-manual"));
    }
    {
        // 2,340,000,000 bytes freed by a cleanup. Network index 3 is chosen before the shot.
        SupportView sheet(std::int64_t{2'340'000'000});
        sheet.chooseNetwork(3);
        tour.save(sheet, QStringLiteral("support-after-cleanup"));
    }
}
