#pragma once
// The large-folders screen: a view-only list of the folders that the last storage analysis
// found big because of thousands of small files, each shown in the file manager on request.

#include <QWidget>

class QVBoxLayout;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class AnalysisProgressPanel;
class NotesRow;
class ScreenHeader;
class StartPanel;

class LargeFoldersView : public QWidget {
    Q_OBJECT
public:
    explicit LargeFoldersView(app::AppModel& model, QWidget* parent = nullptr);

private:
    void refresh();
    void refreshNotes();
    // Builds the list of folders anew from the report.
    void rebuildList();

    app::AppModel& m_model;
    QVBoxLayout* m_column;
    ScreenHeader* m_header;
    AnalysisProgressPanel* m_progress;
    StartPanel* m_start;
    QWidget* m_intro;
    QWidget* m_viewOnly;
    NotesRow* m_notes;
    QWidget* m_list = nullptr;
};

} // namespace tarvik::views
