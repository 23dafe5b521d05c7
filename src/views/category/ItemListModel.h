#pragma once
// The rows of one category's list: its visible items, or for git worktrees and duplicate files
// group header rows followed by the members of the groups that are open. A change of selection
// only signals dataChanged; new items, a new filter or a new search reset the rows; opening or
// closing a group inserts or removes its member rows. Whether a group is open is kept per group
// key while the group stays in the list.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "views/category/ItemGroups.h"

#include <QAbstractListModel>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class ItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { item, worktreeGroup, duplicateGroup };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        TitleRole,                   // QString
        BadgeRole,                   // QString, empty without one
        DetailRole,                  // QString: the lock reason when locked
        SizeRole,                    // qint64 bytes (a group's total or freeable size)
        SizeTextRole,                // QString
        SafetyRole,                  // int (model::Safety), or -1 for the Empty Trash row
        LockedReasonRole,            // QString, empty when not locked
        SelectedRole,                // bool: ticked (a group: one of its members is)
        CheckEnabledRole,            // bool: the checkbox can be used now
        HasPathsRole,                // bool: the item has paths to show in the file manager
        PathsTooltipRole,            // QString: every path on its own line, when two or more
        IndentRole,                  // int: logical pixels from the leading edge
        DividerInsetRole,            // int: the divider above the row; -1 for none
        ExpandedRole,                // bool (group rows)
        GroupKeyRole,                // QString (group rows)
        ItemIdRole,                  // QString (item rows)
    };

    ItemListModel(app::AppModel& model, model::CategoryID category, QObject* parent = nullptr);

    // items: the category's whole list; visible: indices into it of the rows that pass the
    // filter and the search, in order.
    void setItems(std::shared_ptr<const std::vector<model::CleanupItem>> items,
                  std::vector<std::size_t> visible);

    RowKind kind(int row) const;
    // The item of an item row; null for a group row.
    const model::CleanupItem* item(int row) const;
    // Opens or closes the group of a group row.
    void toggleExpanded(int row);
    // The number of members of the group of a group row (shown or not); 0 for an item row.
    int memberCount(int row) const;
    // The row of the item or group header; -1 when not shown.
    int rowOfItem(const std::string& id) const;
    int rowOfGroup(const std::string& key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        RowKind kind = RowKind::item;
        std::size_t index = 0; // into the items, or into the groups
        int indent = 0;
        int dividerInset = -1;
    };

    std::vector<Row> buildRows() const;
    bool isExpanded(const ItemGroup& group) const;
    QVariant itemData(const model::CleanupItem& item, int role) const;
    QVariant groupData(RowKind kind, const ItemGroup& group, int role) const;
    void selectionChanged();

    app::AppModel& m_model;
    model::CategoryID m_category;
    std::shared_ptr<const std::vector<model::CleanupItem>> m_items;
    std::vector<std::size_t> m_visible;
    std::vector<ItemGroup> m_groups;
    // Groups whose open state differs from how groups start (worktrees open, duplicates closed).
    std::set<std::string> m_toggled;
    std::vector<Row> m_rows;
};

} // namespace tarvik::views
