#include "views/shell/Screens.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/CategoryID.h"
#include "views/category/CleanupSheet.h"
#include "views/category/MoveSheet.h"
#include "views/look/Icons.h"
#include "views/look/Sheet.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/settings/AboutView.h"
#include "views/settings/SafeListView.h"
#include "views/settings/SupportView.h"
#include "views/shell/OverviewView.h"
#include "views/storage/LargeFoldersView.h"
#include "views/storage/StorageView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

using app::SidebarDestination;

struct ScreenName {
    QString title;
    QString symbol;
    QString objectName;
};

ScreenName nameOf(const std::optional<SidebarDestination>& destination) {
    using Kind = SidebarDestination::Kind;
    switch (destination ? destination->kind() : Kind::overview) {
    case Kind::overview:
        return {text("Dashboard", "Sidebar row"), QStringLiteral("sparkles"),
                QStringLiteral("screen.overview")};
    case Kind::storage:
        return {text("Storage", "Sidebar row"), QStringLiteral("chart.bar.xaxis"),
                QStringLiteral("screen.storage")};
    case Kind::largeFolders:
        return {text("Large Folders", "Sidebar row"), QStringLiteral("folder"),
                QStringLiteral("screen.largeFolders")};
    case Kind::category: {
        const model::CategoryID category = *destination->categoryID();
        return {qs(model::title(category)), QString::fromLatin1(model::systemImage(category)),
                QStringLiteral("screen.category")};
    }
    case Kind::safeList:
        return {text("Safe List", "Sidebar row"), QStringLiteral("checkmark.shield"),
                QStringLiteral("screen.safeList")};
    case Kind::about:
        return {text("About Tarvik", "Toolbar button"), QStringLiteral("info.circle"),
                QStringLiteral("screen.about")};
    }
    return {};
}

// Until a screen of its own takes its place: the screen's symbol and name, centred.
QWidget* placeholderScreen(const ScreenName& name, QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(name.objectName);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new QLabel(screen);
    icon->setPixmap(Icons::pixmap(name.symbol, Theme::accent(), 40, screen->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* title = plainLabel(name.title, screen);
    title->setObjectName(QStringLiteral("screen.title"));
    title->setFont(Theme::font(22, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addStretch();
    return screen;
}

} // namespace

QWidget* makeScreen(app::AppModel& model, const std::optional<SidebarDestination>& destination,
                    QString& /*categorySearch*/, QWidget* parent) {
    using Kind = SidebarDestination::Kind;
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
    case Kind::category:
        break;
    }
    return placeholderScreen(nameOf(destination), parent);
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
