/*
 * Maps a sidebar destination to a newly built detail-pane widget, and builds each of the three
 * sheets from its session or prompt data. Each builder gives the new widget the supplied parent
 * and returns it without opening or showing it. The caller decides when that happens.
 */
#include "views/shell/Screens.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "views/category/CategoryView.h"
#include "views/category/CleanupSheet.h"
#include "views/category/MoveSheet.h"
#include "views/look/Sheet.h"
#include "views/settings/AboutView.h"
#include "views/settings/SafeListView.h"
#include "views/settings/SupportView.h"
#include "views/shell/OverviewView.h"
#include "views/storage/LargeFoldersView.h"
#include "views/storage/StorageView.h"

namespace tarvik::views {

using app::SidebarDestination;

QWidget* makeScreen(app::AppModel& model, const std::optional<SidebarDestination>& destination,
                    QString& categorySearch, QWidget* parent) {
    using Kind = SidebarDestination::Kind;
    // An absent destination falls to the overview case, so having no destination builds the same
    // screen as the dashboard destination.
    switch (destination ? destination->kind() : Kind::overview) {
    case Kind::overview:
        return new OverviewView(model, parent);
    case Kind::storage:
        return new StorageView(model, parent);
    case Kind::largeFolders:
        return new LargeFoldersView(model, parent);
    case Kind::safeList:
        return new SafeListView(model, parent);
    case Kind::about:
        return new AboutView(model, parent);
    case Kind::category: {
        // Relies on a destination of the category kind carrying a category id, which is
        // dereferenced here. The shared search text is applied before the view is returned.
        auto* view = new CategoryView(model, *destination->categoryID(), parent);
        view->setSearchText(categorySearch);
        return view;
    }
    }
    // Reached only for a kind value outside the listed cases. It makes sure the function still
    // returns a screen.
    return new OverviewView(model, parent);
}

Sheet* makeCleanupSheet(app::AppModel& model, std::shared_ptr<app::CleanupSession> session,
                        QWidget* parent) {
    return new CleanupSheet(model, std::move(session), parent);
}

Sheet* makeMoveSheet(app::AppModel& model, std::shared_ptr<app::MoveSession> session,
                     QWidget* parent) {
    return new MoveSheet(model, std::move(session), parent);
}

Sheet* makeSupportSheet(app::AppModel& /*model*/, std::optional<std::int64_t> freed,
                        QWidget* parent) {
    return new SupportView(freed, parent);
}

} // namespace tarvik::views
