// Every sheet and alert in the window has the keys from the moment it shows and in every state
// it changes into, on its default button: Return and Escape work without a click first. Keys and
// clicks go in through the window system, as a desktop delivers them.

#include "ShellTestKit.h"

#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "views/category/ItemMenu.h"
#include "views/look/Sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace tarvik::views {
namespace {

using Phase = app::CleanupSession::Phase;
using testing::findVisible;

// The object name of the widget the keys go to.
QString focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<nothing>");
}

bool hasFocusInside(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return widget && focus && widget->isAncestorOf(focus);
}

enum class Press { mouse, keyboard };

struct SheetKeys : WindowFixture, ::testing::WithParamInterface<Press> {
    // Presses button as the user does: a click, or Tab until it has the focus, then Space.
    void press(QPushButton* button) {
        ASSERT_TRUE(button);
        if (GetParam() == Press::mouse) {
            testing::desktopClick(window(), button->mapTo(&window(), button->rect().center()));
            return;
        }
        for (int tab = 0; tab < 20 && !button->hasFocus(); ++tab) {
            testing::desktopKey(Qt::Key_Tab);
        }
        ASSERT_TRUE(button->hasFocus()) << button->objectName().toStdString();
        testing::desktopKey(Qt::Key_Space);
    }
};

TEST_P(SheetKeys, FromTheCleanupConfirmationToItsResultAndTheDonationSheet) {
    scan();
    tick("a");
    remover->hold();
    testing::desktopKey(Qt::Key_Return, Qt::ControlModifier);
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    QPointer<Sheet> sheet = sheets().cleanupSheet();
    ASSERT_TRUE(sheet);
    // Confirming: nothing there is a default, and Cancel comes first.
    TRY_EXPECT_EQ(focusName(), QStringLiteral("cleanup.cancel"));
    press(findVisible<QPushButton>(*sheet, QStringLiteral("cleanup.primary")));

    // Running: its one button has the keys, and Escape can't close it.
    TRY_EXPECT_EQ(remover->waiting(), 1);
    TRY_EXPECT_EQ(focusName(), QStringLiteral("cleanup.stop"));
    testing::desktopKey(Qt::Key_Escape);
    testing::flushPostedEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    remover->release();

    // The result: "Done", its default, has the keys.
    TRY_EXPECT_TRUE(model->cleanup() && model->cleanup()->phase() == Phase::finished);
    TRY_EXPECT_EQ(focusName(), QStringLiteral("cleanup.done"));
    // Its question takes them while it is up and hands them back.
    press(findVisible<QPushButton>(*sheet, QStringLiteral("cleanup.emptyTrash")));
    QPointer<QMessageBox> alert =
        sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmEmptyTrash"));
    ASSERT_TRUE(alert);
    TRY_EXPECT_TRUE(hasFocusInside(alert));
    testing::desktopKey(Qt::Key_Escape);
    TRY_EXPECT_TRUE(!alert);
    TRY_EXPECT_TRUE(hasFocusInside(sheet));

    // Return is "Done"; the donation sheet follows the first cleanup and has the keys too.
    testing::desktopKey(Qt::Key_Return);
    TRY_EXPECT_TRUE(!sheet);
    EXPECT_FALSE(model->cleanup());
    TRY_EXPECT_TRUE(sheets().supportSheet() && sheets().supportSheet()->isVisible());
    TRY_EXPECT_EQ(focusName(), QStringLiteral("support.close"));
    testing::desktopKey(Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().supportSheet());
    EXPECT_FALSE(model->support());
    EXPECT_EQ(remover->removed(), std::vector<std::string>{"a"});
}

INSTANTIATE_TEST_SUITE_P(ByMouseAndByKeyboard, SheetKeys,
                         ::testing::Values(Press::mouse, Press::keyboard),
                         [](const ::testing::TestParamInfo<Press>& way) {
                             return way.param == Press::mouse ? "mouse" : "keyboard";
                         });

using SheetKeysOfAMove = WindowFixture;

TEST_F(SheetKeysOfAMove, TheResultTakesReturnAndEscapeAtOnce) {
    scan();
    struct Case {
        const char* name;
        services::Mover::Outcome outcome;
        Qt::Key key;
    };
    const std::vector<Case> cases = {
        {"moved, Return", services::Mover::Moved{"/media/x/a", 0}, Qt::Key_Return},
        {"moved, Escape", services::Mover::Moved{"/media/x/a", 0}, Qt::Key_Escape},
        {"not moved, Return", services::Mover::Failed{"The disk is full."}, Qt::Key_Return},
    };
    for (const Case& move : cases) {
        SCOPED_TRACE(move.name);
        auto session = std::make_shared<app::MoveSession>(item("a"), QStringLiteral("/media/x"));
        app::AppModelTestAccess::setMove(*model, session);
        TRY_EXPECT_TRUE(sheets().moveSheet() && sheets().moveSheet()->isVisible());
        QPointer<Sheet> sheet = sheets().moveSheet();
        TRY_EXPECT_EQ(focusName(), QStringLiteral("move.stop"));
        session->setProgress(0, 20'000'000);
        session->setOutcome(move.outcome);
        TRY_EXPECT_EQ(focusName(), QStringLiteral("move.close"));
        testing::desktopKey(move.key);
        TRY_EXPECT_TRUE(!sheet);
        EXPECT_FALSE(model->move());
    }
}

// The move's folder chooser is a window of its own over the window. When it goes, the window has
// the keys again, also where no window manager hands them back (the test platform, like a kiosk
// session, moves them nowhere by itself): the result sheet takes Return and Escape at once, and
// after a cancelled chooser the window's own keys work.
struct KeysAfterTheChooser : WindowFixture {
    QTemporaryDir disk;
    KeysAfterTheChooser() {
        configure = [this](app::AppEnvironment& environment) {
            environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots,
                                        {disk.path().toStdString()});
            environment.move = [](const model::CleanupItem&, const std::string& folder,
                                  const services::Mover::Progress&, std::stop_token) {
                return services::Mover::Outcome(services::Mover::Moved{folder + "/a"});
            };
        };
    }
    QDialog* openChooser(const std::string& id) {
        chooseDiskAndMove(*model, item(id), &window());
        auto* chooser = window().findChild<QDialog*>(QStringLiteral("folderChooser"));
        if (chooser) {
            static_cast<void>(QTest::qWaitFor(
                [&] { return QGuiApplication::focusWindow() == chooser->windowHandle(); }));
        }
        return chooser;
    }
};

TEST_F(KeysAfterTheChooser, TheMovesResultAndTheWindowHaveTheKeysWhenItCloses) {
    ASSERT_TRUE(disk.isValid());
    scan();
    for (const auto& [id, key] : {std::pair{"a", Qt::Key_Return}, std::pair{"b", Qt::Key_Escape}}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        QPointer<QDialog> chooser = openChooser(id);
        ASSERT_TRUE(chooser);
        ASSERT_EQ(QGuiApplication::focusWindow(), chooser->windowHandle());
        // "Move Here", in the folder it opened in.
        QAbstractButton* moveHere = nullptr;
        for (auto* button : chooser->findChildren<QAbstractButton*>()) {
            moveHere = button->text() == QStringLiteral("Move Here") ? button : moveHere;
        }
        ASSERT_TRUE(moveHere);
        moveHere->click();
        TRY_EXPECT_TRUE(!chooser);
        TRY_EXPECT_TRUE(sheets().moveSheet() && model->move() && model->move()->hasOutcome());
        QPointer<Sheet> sheet = sheets().moveSheet();
        TRY_EXPECT_EQ(focusName(), QStringLiteral("move.close"));
        EXPECT_EQ(QGuiApplication::focusWindow(), window().windowHandle());
        testing::desktopKey(key);
        TRY_EXPECT_TRUE(!sheet);
        EXPECT_FALSE(model->move());
    }

    // Cancelled: nothing moves, and Return scans again from the dashboard.
    QPointer<QDialog> chooser = openChooser("c");
    ASSERT_TRUE(chooser);
    testing::desktopKey(Qt::Key_Escape);
    TRY_EXPECT_TRUE(!chooser);
    TRY_EXPECT_EQ(QGuiApplication::focusWindow(), window().windowHandle());
    EXPECT_FALSE(model->move());
    testing::desktopKey(Qt::Key_Return);
    TRY_EXPECT_TRUE(caches.calls() > 1);
}

using AlertKeys = WindowFixture;

// The alerts drawn over the window open with the keys on their default, the harmless answer.
TEST_F(AlertKeys, EveryAlertOverTheWindowOpensWithTheKeysOnItsDefault) {
    scan();
    tick("a");
    model->setDestination(app::SidebarDestination::category(model::CategoryID::logs));
    model->requestDestination(app::SidebarDestination::storage());
    TRY_EXPECT_TRUE(sheets().prompt() && sheets().prompt()->isVisible());
    TRY_EXPECT_EQ(focusName(), QStringLiteral("prompt.cancel"));
    testing::desktopKey(Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().prompt());

    model->setTrashMessage(QStringLiteral("The Trash is busy."));
    TRY_EXPECT_TRUE(sheets().trashAlert() && sheets().trashAlert()->isVisible());
    TRY_EXPECT_EQ(focusName(), QStringLiteral("trashAlert.ok"));
    testing::desktopKey(Qt::Key_Return);
    TRY_EXPECT_TRUE(!sheets().trashAlert());
    EXPECT_EQ(model->trashMessage(), std::nullopt);
}

} // namespace
} // namespace tarvik::views
