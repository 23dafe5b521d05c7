#pragma once
// The dashboard: one scrolling column with the header and its scan button, the note while Full
// Disk Access is missing, the summary tiles, the storage panel, the scan progress while a full
// scan runs, the two cleaner group cards and the recent cleanups. It keeps no state of its own:
// every part is refreshed from the model's signals.

#include <QScrollArea>

class QShortcut;
class QWidget;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class DashboardTile;
class GroupCard;
class HistoryPanel;
class PrimaryButton;
class ScanProgressPanel;
class SecondaryButton;

class OverviewView : public QScrollArea {
    Q_OBJECT
public:
    // The column's widest extent, its padding included.
    static constexpr int kMaximumWidth = 1040;

    explicit OverviewView(app::AppModel& model, QWidget* parent = nullptr);

private:
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildFullDiskAccessNote(QWidget* parent);
    QWidget* buildTiles(QWidget* parent);
    QWidget* buildGroups(QWidget* parent);

    void refreshHeader();
    void refreshStats();
    void refreshDisk();
    void refreshGroups();

    app::AppModel& m_model;
    PrimaryButton* m_scan = nullptr;
    SecondaryButton* m_stop = nullptr;
    // Return presses the scan button: the window's default action while the dashboard shows.
    QShortcut* m_return = nullptr;
    QShortcut* m_enter = nullptr;
    // The view took the focus from a header button that was hidden or disabled.
    bool m_holdsHeaderFocus = false;
    QWidget* m_fullDiskAccess = nullptr;
    DashboardTile* m_cleaned = nullptr;
    DashboardTile* m_lastScan = nullptr;
    DashboardTile* m_disk = nullptr;
    ScanProgressPanel* m_progress = nullptr;
    GroupCard* m_developer = nullptr;
    GroupCard* m_everyday = nullptr;
    HistoryPanel* m_history = nullptr;
};

} // namespace tarvik::views
