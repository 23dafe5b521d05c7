#pragma once
// The storage screen: how the disk is used according to the last storage analysis, with the
// analysis' start, progress and stop, and a drill-down from the storage kinds to the folders of
// one kind and on into one folder, its subfolders and its largest files.

#include "services/StorageBucket.h"
#include "services/StorageReport.h"

#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class AnalysisProgressPanel;
class Card;
class NotesRow;
class ScreenHeader;
class StartPanel;
class StorageBar;
class UsageRow;

class StorageView : public QWidget {
    Q_OBJECT
public:
    explicit StorageView(app::AppModel& model, QWidget* parent = nullptr);

    // The drill-down state: the kind looked into, the stored copy of the folder opened in it,
    // and the subfolder of that folder that is open.
    const std::optional<services::StorageBucket>& bucket() const { return m_bucket; }
    const std::optional<services::StorageReport::FolderUsage>& folder() const { return m_folder; }
    const std::optional<std::string>& subpath() const { return m_subpath; }

private:
    void refresh();
    void refreshNotes();
    // Builds the breadcrumb and the list of the current level anew.
    void rebuildLevel();
    void showLevel(std::optional<services::StorageBucket> bucket,
                   std::optional<services::StorageReport::FolderUsage> folder,
                   std::optional<std::string> subpath);

    QWidget* breadcrumbRow(QWidget* parent);
    QWidget* bucketsList(const services::StorageReport& report, QWidget* parent);
    QWidget* foldersList(const services::StorageReport& report, services::StorageBucket bucket,
                         QWidget* parent);
    QWidget* filesList(const services::StorageReport::FolderUsage& folder,
                       services::StorageBucket bucket, QWidget* parent);
    // A row that offers "Show in File Manager" for path from its context menu.
    void addRevealAction(QWidget* row, const std::string& path);

    app::AppModel& m_model;
    std::optional<services::StorageBucket> m_bucket;
    std::optional<services::StorageReport::FolderUsage> m_folder;
    std::optional<std::string> m_subpath;

    QVBoxLayout* m_column;
    ScreenHeader* m_header;
    AnalysisProgressPanel* m_progress;
    StartPanel* m_start;
    StorageBar* m_bar;
    NotesRow* m_notes;
    QWidget* m_level = nullptr;
};

} // namespace tarvik::views
