/*
 * Exposes a category's items as a flat Qt list model, with a header row per group in the worktree
 * and duplicate categories. setItems replaces the shared items and visible indices, then rebuilds
 * the groups and the row table. Every data lookup goes through that row table, whose entries point
 * either into the items or into the groups. Expansion is stored as the set of group keys toggled
 * away from the category's default, so it lasts across setItems for groups that stay. Selection
 * lives in the application model, and its change signal only triggers a refresh of the selection
 * roles.
 */
#include "views/category/ItemListModel.h"

#include "app/AppModel.h"
#include "model/ListText.h"
#include "model/Text.h"
#include "views/look/Texts.h"

#include <algorithm>
#include <variant>

namespace tarvik::views {
namespace {

// Indents and divider insets of the lists, in logical pixels.
constexpr int kDividerInset = 44;
// Members are indented past their header, and their dividers start further in to match.
constexpr int kMemberIndent = 32;
constexpr int kMemberDividerInset = 76;

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

QString joinedDetail(const QString& count, const QString& rest) {
    return count + qs(std::string(model::Text::kSeparator)) + rest;
}

} // namespace

// m_items starts as an empty shared vector, so data and buildRows can dereference it before the
// first setItems.
ItemListModel::ItemListModel(app::AppModel& model, model::CategoryID category, QObject* parent)
    : QAbstractListModel(parent), m_model(model), m_category(category),
      m_items(std::make_shared<const std::vector<model::CleanupItem>>()) {
    // itemData reads the selection live from the application model, so a change only needs a
    // refresh signal.
    connect(&m_model, &app::AppModel::selectionChanged, this, &ItemListModel::selectionChanged);
}

void ItemListModel::setItems(std::shared_ptr<const std::vector<model::CleanupItem>> items,
                             std::vector<std::size_t> visible) {
    // A full reset: groups and rows are rebuilt from scratch, and views drop every index they
    // held.
    beginResetModel();
    m_items = std::move(items);
    m_visible = std::move(visible);
    m_groups.clear();
    if (m_category == model::CategoryID::worktrees) {
        m_groups = worktreeGroups(*m_items, m_visible);
    } else if (m_category == model::CategoryID::duplicates) {
        m_groups = duplicateGroups(*m_items, m_visible);
    }
    // A group that left the list starts as new when it comes back.
    std::set<std::string> kept;
    for (const ItemGroup& group : m_groups) {
        if (m_toggled.contains(group.key)) {
            kept.insert(group.key);
        }
    }
    m_toggled = std::move(kept);
    m_rows = buildRows();
    endResetModel();
}

bool ItemListModel::isExpanded(const ItemGroup& group) const {
    // Worktree groups start expanded and duplicate groups collapsed; a key in m_toggled flips that
    // default.
    const bool initially = m_category == model::CategoryID::worktrees;
    return m_toggled.contains(group.key) ? !initially : initially;
}

std::vector<ItemListModel::Row> ItemListModel::buildRows() const {
    std::vector<Row> rows;
    // Every other category is flat: one item row per visible index, in the given order.
    if (m_category != model::CategoryID::worktrees && m_category != model::CategoryID::duplicates) {
        rows.reserve(m_visible.size());
        for (std::size_t index : m_visible) {
            // The first row gets inset -1, which the delegate reads as no divider.
            rows.push_back({RowKind::item, index, 0, rows.empty() ? -1 : kDividerInset});
        }
        return rows;
    }
    const RowKind header = m_category == model::CategoryID::worktrees ? RowKind::worktreeGroup
                                                                      : RowKind::duplicateGroup;
    for (std::size_t group = 0; group < m_groups.size(); ++group) {
        // Headers get the outer divider inset. An expanded header's members follow it directly,
        // with the indent and the deeper inset, and toggleExpanded relies on that order.
        rows.push_back({header, group, 0, rows.empty() ? -1 : kDividerInset});
        if (isExpanded(m_groups[group])) {
            for (std::size_t member : m_groups[group].members) {
                rows.push_back({RowKind::item, member, kMemberIndent, kMemberDividerInset});
            }
        }
    }
    return rows;
}

ItemListModel::RowKind ItemListModel::kind(int row) const {
    // Uses at(), so an out-of-range row throws; toggleExpanded and memberCount check the range
    // before calling.
    return m_rows.at(static_cast<std::size_t>(row)).kind;
}

const model::CleanupItem* ItemListModel::item(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const Row& entry = m_rows[static_cast<std::size_t>(row)];
    // Header rows and rows outside the table give nullptr.
    return entry.kind == RowKind::item ? &(*m_items)[entry.index] : nullptr;
}

void ItemListModel::toggleExpanded(int row) {
    if (row < 0 || row >= rowCount() || kind(row) == RowKind::item) {
        return;
    }
    // A header row's index points into m_groups.
    const ItemGroup& group = m_groups[m_rows[static_cast<std::size_t>(row)].index];
    const bool wasExpanded = isExpanded(group);
    // erase returns 0 when the key was absent, so this flips the key's presence in one step.
    if (!m_toggled.erase(group.key)) {
        m_toggled.insert(group.key);
    }
    const int count = static_cast<int>(group.members.size());
    // Expanded members sit right below their header, in rows row+1 to row+count. A header at row 4
    // with 3 members removes or inserts rows 5 to 7. An empty group changes no rows.
    if (count > 0) {
        if (wasExpanded) {
            beginRemoveRows({}, row + 1, row + count);
            m_rows = buildRows();
            endRemoveRows();
        } else {
            beginInsertRows({}, row + 1, row + count);
            m_rows = buildRows();
            endInsertRows();
        }
    }
    // The header row itself only changes its ExpandedRole, so only that role is refreshed.
    const QModelIndex header = index(row);
    Q_EMIT dataChanged(header, header, {ExpandedRole});
}

int ItemListModel::memberCount(int row) const {
    if (row < 0 || row >= rowCount() || kind(row) == RowKind::item) {
        return 0;
    }
    return static_cast<int>(m_groups[m_rows[static_cast<std::size_t>(row)].index].members.size());
}

// A linear search over the shown rows; an item inside a collapsed group has no row and gives -1.
int ItemListModel::rowOfItem(const std::string& id) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].kind == RowKind::item && (*m_items)[m_rows[row].index].id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int ItemListModel::rowOfGroup(const std::string& key) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].kind != RowKind::item && m_groups[m_rows[row].index].key == key) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    // These three roles come from the row itself and are answered the same way for items and
    // headers.
    case KindRole:
        return static_cast<int>(row.kind);
    case IndentRole:
        return row.indent;
    case DividerInsetRole:
        return row.dividerInset;
    default:
        break;
    }
    if (row.kind == RowKind::item) {
        return itemData((*m_items)[row.index], role);
    }
    return groupData(row.kind, m_groups[row.index], role);
}

QVariant ItemListModel::itemData(const model::CleanupItem& item, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return qs(item.title);
    case BadgeRole:
        return item.badge ? qs(*item.badge) : QString();
    case DetailRole:
        // A locked item shows its lock reason in place of its detail line.
        return qs(item.lockedReason ? *item.lockedReason : item.detail);
    case SizeRole:
        return static_cast<qint64>(item.size);
    case SizeTextRole:
        return byteCount(item.size);
    case SafetyRole:
        // Gives -1 for an item that empties the Trash, which the delegate treats as having no
        // safety badge.
        return std::holds_alternative<model::EmptyTrash>(item.removal)
                   ? -1
                   : static_cast<int>(item.safety());
    case LockedReasonRole:
        return item.lockedReason ? qs(*item.lockedReason) : QString();
    case SelectedRole:
        return m_model.selection().contains(item.id);
    case CheckEnabledRole:
        // A selected copy stays enabled so it can be unchecked; an unselected copy is disabled
        // only when it is the last unselected copy.
        return m_model.selection().contains(item.id) || !m_model.isLastUnselectedCopy(item);
    case HasPathsRole:
        return !model::removalPaths(item.removal).empty();
    case PathsTooltipRole: {
        const std::vector<std::string> paths = model::removalPaths(item.removal);
        // A single path needs no tooltip; two or more are listed one per line.
        if (paths.size() < 2) {
            return QString();
        }
        QStringList lines;
        for (const std::string& path : paths) {
            lines.append(homePath(m_model, path));
        }
        return lines.join(QLatin1Char('\n'));
    }
    case ItemIdRole:
        return qs(item.id);
    default:
        return {};
    }
}

QVariant ItemListModel::groupData(RowKind kind, const ItemGroup& group, int role) const {
    const auto& items = *m_items;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: {
        if (kind == RowKind::worktreeGroup) {
            // A worktree group's title is the last component of its repository folder.
            return qs(lastPathComponent(group.key));
        }
        // A duplicate group's title comes from its first member's first removal path, and is empty
        // when there is none.
        const std::vector<std::string> paths =
            group.members.empty() ? std::vector<std::string>()
                                  : model::removalPaths(items[group.members.front()].removal);
        return paths.empty() ? QString() : qs(lastPathComponent(paths.front()));
    }
    case DetailRole: {
        const auto count = static_cast<std::int64_t>(group.members.size());
        if (kind == RowKind::worktreeGroup) {
            return joinedDetail(
                countText("%lld worktrees", "%lld worktree",
                          "Git Worktrees group: how many worktrees one repository has", count),
                homePath(m_model, group.key));
        }
        // The distinct folders of all copies, in member order, are joined by listText after the
        // copy count.
        std::vector<std::string> folders;
        for (std::size_t member : group.members) {
            const std::vector<std::string> paths = model::removalPaths(items[member].removal);
            if (paths.empty()) {
                continue;
            }
            std::string folder = homePath(m_model, folderOf(paths.front())).toStdString();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(std::move(folder));
            }
        }
        return joinedDetail(countText("%lld copies", "%lld copy",
                                      "Duplicates row: how many copies of one file were found",
                                      count),
                            qs(model::listText(folders)));
    }
    case SizeRole:
        return static_cast<qint64>(group.size);
    case SizeTextRole:
        return byteCount(group.size);
    case SelectedRole:
        // A header counts as selected when any of its members is.
        return std::any_of(group.members.begin(), group.members.end(), [&](std::size_t member) {
            return m_model.selection().contains(items[member].id);
        });
    case ExpandedRole:
        return isExpanded(group);
    case GroupKeyRole:
        return qs(group.key);
    case SafetyRole:
        // Group rows never carry a safety badge.
        return -1;
    default:
        return {};
    }
}

void ItemListModel::selectionChanged() {
    // With no rows, index(rowCount() - 1) would be index(-1), an invalid index.
    if (m_rows.empty()) {
        return;
    }
    // Every row is refreshed, because a selection change can enable or disable the checkbox of
    // another copy of the same file.
    Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole, CheckEnabledRole});
}

} // namespace tarvik::views
