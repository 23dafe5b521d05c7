#pragma once
// The actions of one item row, the same in its "Safe List and more" menu and its context menu:
// show in the file manager, copy the path, move to another disk, copy a question for an AI
// assistant, put the item or its project on the safe list.

#include "model/CleanupItem.h"

class QMenu;
class QWidget;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

// Fills menu (empty) with item's entries, enabled as the model's state allows now. The entries
// act on a copy of item, so they stay valid while the list changes. dialogParent: the window
// of the folder chooser.
void fillItemMenu(QMenu& menu, app::AppModel& model, const model::CleanupItem& item,
                  QWidget* dialogParent);

// Asks for a folder on another disk (starting at the first mount root of other disks) and
// moves item there; a cancelled chooser changes nothing.
void chooseDiskAndMove(app::AppModel& model, const model::CleanupItem& item, QWidget* dialogParent);

} // namespace tarvik::views
