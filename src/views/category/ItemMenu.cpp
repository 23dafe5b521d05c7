/*
 * Builds the entries of an item row's menu and starts a move to another disk. fillItemMenu adds
 * its entries in a fixed order. Each entry is connected with the AppModel as context object and
 * captures its own copy of the item or path string, so later changes to the list do not reach it.
 * chooseDiskAndMove opens the shared FolderChooser at the roots of other disks. When a folder is
 * picked and the model still exists, it passes the first chosen folder to AppModel::startMove.
 */
#include "views/category/ItemMenu.h"

#include "app/AppModel.h"
#include "platform/SystemPaths.h"
#include "views/category/ItemGroups.h"
#include "views/look/FolderChooser.h"
#include "views/look/Texts.h"

#include <QMenu>
#include <QPointer>

#include <string>
#include <vector>

namespace tarvik::views {

void fillItemMenu(QMenu& menu, app::AppModel& model, const model::CleanupItem& item,
                  QWidget* dialogParent) {
    // The two path entries appear only when the removal has paths, and both act on the first one.
    const std::vector<std::string> paths = model::removalPaths(item.removal);
    app::AppModel* owner = &model;
    if (!paths.empty()) {
        const std::string first = paths.front();
        QAction* show = menu.addAction(
            actionText(text("Show in File Manager",
                            "Menu entry of an item row: show the item in the file manager")));
        show->setObjectName(QStringLiteral("item.showInFinder"));
        // With owner as the context object, the connection is dropped when the model is destroyed,
        // so the lambda never runs on a dead owner.
        QObject::connect(show, &QAction::triggered, owner,
                         [owner, first] { owner->reveal(first); });
        QAction* copy = menu.addAction(actionText(text("Copy Path", "Menu entry of an item row")));
        copy->setObjectName(QStringLiteral("item.copyPath"));
        QObject::connect(copy, &QAction::triggered, owner,
                         [owner, first] { owner->copyPath(first); });
        menu.addSeparator();
    }
    if (item.canMoveToAnotherDisk()) {
        QAction* move = menu.addAction(
            actionText(text("Move to Another Disk\u2026", "Menu entry of an item row")));
        move->setObjectName(QStringLiteral("item.move"));
        // Disabled while move() or cleanup() returns something, or while a scan is running. The
        // state is read once, when the menu is filled.
        move->setEnabled(!model.move() && !model.cleanup() && !model.isBusyScanning());
        // A QPointer makes the chooser get null instead of a dangling pointer if the window is
        // destroyed before the entry is triggered.
        QPointer<QWidget> parent = dialogParent;
        QObject::connect(move, &QAction::triggered, owner,
                         [owner, item, parent] { chooseDiskAndMove(*owner, item, parent); });
        menu.addSeparator();
    }
    QAction* ask = menu.addAction(actionText(text("Copy for AI", "Menu entry of an item row")));
    ask->setObjectName(QStringLiteral("item.copyForAI"));
    QObject::connect(ask, &QAction::triggered, owner, [owner, item] { owner->copyForAI(item); });
    QAction* safe =
        menu.addAction(actionText(text("Add to Safe List", "Menu entry of an item row")));
    safe->setObjectName(QStringLiteral("item.addToSafeList"));
    QObject::connect(safe, &QAction::triggered, owner,
                     [owner, item] { owner->addToSafeList(item); });
    // Offered only when the item has a project path; the label shows the path's last component.
    if (item.projectPath) {
        const std::string project = *item.projectPath;
        QAction* folder = menu.addAction(actionText(
            text("Add Project \u201C%@\u201D to Safe List",
                 "Menu entry of an item row: put the item's whole project on the safe list",
                 {lastPathComponent(project)})));
        folder->setObjectName(QStringLiteral("item.addProjectToSafeList"));
        QObject::connect(folder, &QAction::triggered, owner, [owner, project] {
            // The folder is stored first, then the results are pruned, so items now covered by the
            // safe list leave the list.
            owner->settings().store().addSafeFolder(project);
            owner->removeSafeItemsFromResults();
        });
    }
}

void chooseDiskAndMove(app::AppModel& model, const model::CleanupItem& item,
                       QWidget* dialogParent) {
    const std::vector<std::string>& roots =
        model.environment().systemPaths.get(platform::SystemPaths::kOtherDiskRoots);
    FolderChooser::Request request;
    request.title = text("Move to Another Disk", "Title of the folder chooser of a move");
    request.message = text("Choose a folder on another disk. Tarvik copies \u201C%@\u201D there, "
                           "checks the copy, then moves the original to the Trash.",
                           "Message of the folder chooser of a move", {item.title});
    request.acceptLabel = text("Move Here", "Button of the folder chooser of a move");
    for (const std::string& root : roots) {
        request.startFolders.append(qs(root));
    }
    // With no other-disk roots, the chooser starts at "/".
    if (request.startFolders.isEmpty()) {
        request.startFolders.append(QStringLiteral("/"));
    }
    app::AppModel* owner = &model;
    // The chooser answers later, so the callback checks that the model still exists before using
    // owner.
    QPointer<QObject> alive = &model;
    FolderChooser::current().choose(dialogParent, request,
                                    [owner, alive, item](const QStringList& folders) {
                                        // A cancelled chooser gives an empty list and nothing
                                        // happens; if several folders come back, only the first is
                                        // used.
                                        if (alive && !folders.isEmpty()) {
                                            owner->startMove(item, folders.front());
                                        }
                                    });
}

} // namespace tarvik::views
