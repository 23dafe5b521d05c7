#pragma once
// The screens of the detail pane and the window's three sheets, one builder each: the window
// root asks here for what to show, so each screen and sheet is built in exactly one place.

#include "app/SidebarDestination.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tarvik::app {
class AppModel;
class CleanupSession;
class MoveSession;
class SupportPrompt;
} // namespace tarvik::app

namespace tarvik::views {

class Sheet;

// The screen for destination (none: the dashboard). categorySearch is the category screens'
// shared search text: a category screen starts with it and writes what the user types back,
// so going from one category straight to another keeps it.
QWidget* makeScreen(app::AppModel& model, const std::optional<app::SidebarDestination>& destination,
                    QString& categorySearch, QWidget* parent);

// The sheets, not yet opened. Their own buttons close them through the model (closeCleanup,
// closeMove, support set absent); the window root enforces what Escape may do.
Sheet* makeCleanupSheet(app::AppModel& model, std::shared_ptr<app::CleanupSession> session,
                        QWidget* parent);
Sheet* makeMoveSheet(app::AppModel& model, std::shared_ptr<app::MoveSession> session,
                     QWidget* parent);
// freed: the bytes the cleanup freed when the sheet opens after one; none on request.
Sheet* makeSupportSheet(app::AppModel& model, std::optional<std::int64_t> freed, QWidget* parent);

} // namespace tarvik::views
