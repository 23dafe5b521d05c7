#pragma once
// The Settings window's content: the scan folders (listed, added, removed) and access: Full Disk
// Access (its state, the system settings, a new look) where the system has it, else how Tarvik
// reads. It keeps nothing of its own: the list is the settings store's and the state the
// model's, both redrawn on every change.

#include "app/AppModel.h"

#include <QWidget>

class QLabel;
class QListWidget;

namespace tarvik::views {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(app::AppModel& model, QWidget* parent = nullptr);

private:
    QWidget* scanFolders();
    QWidget* access();
    void addFolder();
    void refreshFolders();
    void refreshAccess();

    app::AppModel& m_model;
    QListWidget* m_folders = nullptr;
    QLabel* m_accessIcon = nullptr;
    QLabel* m_accessTitle = nullptr;
};

} // namespace tarvik::views
