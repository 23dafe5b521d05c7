#pragma once
// The main window's sheets and alerts, presented from the model's state: the cleanup, move and
// donation sheets, the question "Clean the selected items?" while a change of screen is held,
// and "Couldn't empty the Trash". Each shows while its model field is present, closes when the
// field goes, and clears the field when it goes away by other means.

#include "app/SidebarDestination.h"
#include "app/SupportPrompt.h"
#include "views/look/Sheet.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QWidget;

namespace tarvik::app {
class AppModel;
class CleanupSession;
class MoveSession;
} // namespace tarvik::app

namespace tarvik::views {

class SheetHost : public QObject {
    Q_OBJECT
public:
    // window: the widget whose window the sheets and alerts are modal to.
    SheetHost(app::AppModel& model, QWidget* window);
    ~SheetHost() override;

    Sheet* cleanupSheet() const { return m_cleanupSheet; }
    Sheet* moveSheet() const { return m_moveSheet; }
    Sheet* supportSheet() const { return m_supportSheet; }
    QMessageBox* prompt() const { return m_prompt; }
    QMessageBox* trashAlert() const { return m_trashAlert; }
    // A sheet of this window is open (or still closing).
    bool isSheetOpen() const;

private:
    void syncCleanup();
    void syncMove();
    void syncSupport();
    void syncPrompt();
    void syncTrashAlert();
    void cleanupSheetGone(const std::shared_ptr<app::CleanupSession>& session);
    QWidget* window() const;

    app::AppModel& m_model;
    QPointer<QWidget> m_window;
    QPointer<Sheet> m_cleanupSheet;
    std::shared_ptr<app::CleanupSession> m_cleanupShown;
    QPointer<Sheet> m_moveSheet;
    std::shared_ptr<app::MoveSession> m_moveShown;
    QPointer<Sheet> m_supportSheet;
    std::optional<app::SupportPrompt> m_supportShown;
    QPointer<QMessageBox> m_prompt;
    std::optional<app::SidebarDestination> m_held; // the destination the prompt's buttons use
    QPointer<QMessageBox> m_trashAlert;
};

} // namespace tarvik::views
