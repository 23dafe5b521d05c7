#include "views/shell/Screens.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/CategoryID.h"
#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/Sheet.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

using app::SidebarDestination;

struct ScreenName {
    QString title;
    QString symbol;
    QString objectName;
};

ScreenName nameOf(const std::optional<SidebarDestination>& destination) {
    using Kind = SidebarDestination::Kind;
    switch (destination ? destination->kind() : Kind::overview) {
    case Kind::overview:
        return {text("Dashboard", "Sidebar row"), QStringLiteral("sparkles"),
                QStringLiteral("screen.overview")};
    case Kind::storage:
        return {text("Storage", "Sidebar row"), QStringLiteral("chart.bar.xaxis"),
                QStringLiteral("screen.storage")};
    case Kind::largeFolders:
        return {text("Large Folders", "Sidebar row"), QStringLiteral("folder"),
                QStringLiteral("screen.largeFolders")};
    case Kind::category: {
        const model::CategoryID category = *destination->categoryID();
        return {qs(model::title(category)), QString::fromLatin1(model::systemImage(category)),
                QStringLiteral("screen.category")};
    }
    case Kind::safeList:
        return {text("Safe List", "Sidebar row"), QStringLiteral("checkmark.shield"),
                QStringLiteral("screen.safeList")};
    case Kind::about:
        return {text("About Tarvik", "Toolbar button"), QStringLiteral("info.circle"),
                QStringLiteral("screen.about")};
    }
    return {};
}

// Until a screen of its own takes its place: the screen's symbol and name, centred.
QWidget* placeholderScreen(const ScreenName& name, QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(name.objectName);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new QLabel(screen);
    icon->setPixmap(Icons::pixmap(name.symbol, Theme::accent(), 40, screen->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* title = plainLabel(name.title, screen);
    title->setObjectName(QStringLiteral("screen.title"));
    title->setFont(Theme::font(22, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addStretch();
    return screen;
}

// A sheet of a title, one line and the button that closes it through the model.
Sheet* placeholderSheet(const QString& objectName, const QString& title, const QString& line,
                        const QString& buttonText, QWidget* parent) {
    auto* sheet = new Sheet(parent);
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setMinimumWidth(440);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    QLabel* heading = plainLabel(title, sheet);
    heading->setFont(Theme::font(20, QFont::Bold));
    column->addWidget(heading);
    QLabel* body = plainLabel(line, sheet);
    body->setObjectName(QStringLiteral("sheet.line"));
    body->setWordWrap(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    body->setPalette(palette);
    column->addWidget(body);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new PrimaryButton(buttonText, sheet);
    close->setObjectName(QStringLiteral("sheet.close"));
    close->setAutoDefault(false);
    buttons->addWidget(close);
    column->addLayout(buttons);
    return sheet;
}

} // namespace

QWidget* makeScreen(app::AppModel& /*model*/, const std::optional<SidebarDestination>& destination,
                    QString& /*categorySearch*/, QWidget* parent) {
    return placeholderScreen(nameOf(destination), parent);
}

Sheet* makeCleanupSheet(app::AppModel& model, std::shared_ptr<app::CleanupSession> session,
                        QWidget* parent) {
    Sheet* sheet = placeholderSheet(
        QStringLiteral("sheet.cleanup"), text("Clean Up", "Title of the cleanup sheet"),
        countText("%lld items selected", "%lld item selected", "Count line of the selection bar",
                  static_cast<std::int64_t>(session->items().size())),
        text("Done", "Button of the cleanup sheet"), parent);
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("sheet.close"));
    // The model refuses to close while the run goes; the button says so.
    auto refresh = [done, session = session.get()] {
        done->setEnabled(session->phase() != app::CleanupSession::Phase::running);
    };
    QObject::connect(session.get(), &app::CleanupSession::phaseChanged, done, refresh);
    refresh();
    QObject::connect(done, &QPushButton::clicked, &model, [&model] { model.closeCleanup(); });
    return sheet;
}

Sheet* makeMoveSheet(app::AppModel& model, std::shared_ptr<app::MoveSession> session,
                     QWidget* parent) {
    Sheet* sheet = placeholderSheet(
        QStringLiteral("sheet.move"), text("Move to Another Disk", "Title of the move sheet"),
        qs(session->item().title), text("Close", "Button of the move sheet"), parent);
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("sheet.close"));
    auto refresh = [close, session = session.get()] { close->setEnabled(session->hasOutcome()); };
    QObject::connect(session.get(), &app::MoveSession::outcomeChanged, close, refresh);
    refresh();
    QObject::connect(close, &QPushButton::clicked, &model, [&model] { model.closeMove(); });
    return sheet;
}

Sheet* makeSupportSheet(app::AppModel& model, std::optional<std::int64_t> freed, QWidget* parent) {
    const QString line = freed ? text("%@ freed.", "Line of the donation sheet after a cleanup",
                                      {model::Text::Argument(byteCount(*freed).toStdString())})
                               : text("Thank you for using Tarvik.", "Line of the donation sheet");
    Sheet* sheet =
        placeholderSheet(QStringLiteral("sheet.support"), text("Support Tarvik", "Toolbar button"),
                         line, text("Close", "Button of the donation sheet"), parent);
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("sheet.close"));
    QObject::connect(close, &QPushButton::clicked, &model,
                     [&model] { model.setSupport(std::nullopt); });
    return sheet;
}

} // namespace tarvik::views
