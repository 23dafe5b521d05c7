#pragma once
// The sidebar: every screen the window can show (the dashboard, storage, the categories in their
// two groups with Large Folders, the safe list) with each row's live value, the rescan command of
// the category rows, and the brand footer. Choosing a row asks through the navigation guard;
// the highlighted row is always the screen shown.

#include "app/SidebarDestination.h"
#include "model/CategoryID.h"

#include <QWidget>

#include <optional>

class QListView;
class QMenu;
class QModelIndex;
class QTimer;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class SidebarModel;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    // What a row shows on its right.
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind
        SymbolRole,                  // QString
        TrailingTextRole,            // QString: a size, a count or "—"; empty: none
        TrailingBusyRole,            // bool: a spinner
        TickedRole,                  // bool: the size is in the ticked colour
        CategoryRole,                // int: the CategoryID, -1 for other rows
    };
    enum class RowKind { header, destination, gap };

    explicit SidebarView(app::AppModel& model, QWidget* parent = nullptr);
    ~SidebarView() override;

    QListView* list() const { return m_list; }
    // The row of a destination (invalid for none and about).
    QModelIndex indexOf(const std::optional<app::SidebarDestination>& destination) const;
    std::optional<app::SidebarDestination> destinationAt(const QModelIndex& index) const;
    // The context menu of a row: "Rescan %@" for a category row, nothing for the others. The
    // caller owns the menu.
    QMenu* contextMenu(const QModelIndex& index, QWidget* parent);

    // The spinners' current frame.
    int spinnerStep() const { return m_step; }
    // The list has the focus from the keyboard (Tab), not from a click.
    bool hasKeyboardFocus() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showDestination();
    // The context menu of the row at a point of the list's viewport.
    void openMenu(const QPoint& at);
    void chosen();
    void refreshValues();
    void refreshSpinner();

    app::AppModel& m_model;
    SidebarModel* m_rows;
    QListView* m_list;
    QTimer* m_spinner;
    int m_step = 0;
    bool m_keyboardFocus = false;
    bool m_showing = false; // the selection is being set from the model
};

} // namespace tarvik::views
