// The cleanup and move sheets in every phase, each in a plain window as it shows in use.

#include "../../app/AppTestKit.h"
#include "../../app/CleanupTestKit.h"
#include "Tour.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/Text.h"
#include "views/category/CleanupSheet.h"
#include "views/category/MoveSheet.h"
#include "views/look/Sheet.h"
#include "views/look/Theme.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::views {
namespace {

using app::CleanupSession;
using model::CategoryID;
using services::Remover;

// A plain main window: the sheet opens in it as in the application (over its dimmed content),
// and an alert over the sheet.
class Stage : public QWidget {
public:
    // Turning WA_DeleteOnClose off keeps a closed Stage from deleting itself, since each Stage
    // lives on the stack.
    Stage() {
        resize(1000, 700);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // The sheet is reparented with its own window flags, so it keeps its kind of window while the
    // stage becomes its Qt parent. The stage then deletes it with itself, which is why the sheets
    // below are made with new and never deleted.
    void open(Sheet* sheet) {
        sheet->setParent(this, sheet->windowFlags());
        sheet->open();
    }

protected:
    // Paints the background, a 52-pixel toolbar strip from y 0, and a 1-pixel hairline at y 52
    // under it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::background());
        // The window's toolbar strip.
        painter.fillRect(QRect(0, 0, width(), 52), QColor(0xEE, 0xEB, 0xE7));
        painter.fillRect(QRect(0, 52, width(), 1), Theme::hairline());
    }
};

// Takes the item by value and returns it with only its title replaced.
model::CleanupItem named(model::CleanupItem item, const std::string& title) {
    item.title = title;
    return item;
}

// Four trash items of 1,840, 920, 412 and 36 MB, which add up to 3,208,000,000 bytes.
std::vector<model::CleanupItem> trashOnly() {
    using testing::trashItem;
    return {
        named(trashItem("1", CategoryID::projects, {"/home/tester/a/node_modules"}, 1'840'000'000),
              "node_modules"),
        named(trashItem("2", CategoryID::projects, {"/home/tester/b/target"}, 920'000'000),
              "target"),
        named(trashItem("3", CategoryID::appCaches, {"/home/tester/.cache/x"}, 412'000'000),
              "Slack cache"),
        named(trashItem("4", CategoryID::logs, {"/home/tester/.local/logs"}, 36'000'000),
              "Old logs"),
    };
}

// Eight items whose removals differ: four worktrees, a project folder, a docker image, a docker
// volume and a simulator. Together they come to 11,430,000,000 bytes.
std::vector<model::CleanupItem> mixed() {
    using testing::trashItem;
    std::vector<model::CleanupItem> items = {
        named(trashItem("w1", CategoryID::worktrees, {"/home/tester/w/feature-login"}, 640'000'000),
              "feature-login"),
        named(trashItem("w2", CategoryID::worktrees, {"/home/tester/w/fix-crash"}, 410'000'000),
              "fix-crash"),
        named(trashItem("w3", CategoryID::worktrees, {"/home/tester/w/spike"}, 220'000'000),
              "spike-renderer"),
        named(trashItem("w4", CategoryID::worktrees, {"/home/tester/w/old"}, 120'000'000),
              "old-release"),
        named(trashItem("n", CategoryID::projects, {"/home/tester/a/node_modules"}, 1'840'000'000),
              "node_modules"),
        named(testing::dockerItem("img", model::DockerImage{"sha", {"c1", "c2"}, {"web:latest"}},
                                  2'300'000'000),
              "web:latest"),
        named(testing::dockerItem("vol", model::DockerVolume{"pgdata", ""}, 800'000'000), "pgdata"),
        named(testing::simulatorItem("sim", 5'100'000'000), "iPhone 15 Pro (17.2)"),
    };
    return items;
}

// Records the first processed items as moved to the trash, in order, then sets the current line.
// processed must not exceed the item count, because operator[] checks nothing. For example,
// runTo(session, 2, ...) records items 0 and 1 of four.
void runTo(CleanupSession& session, std::int64_t processed, std::string current) {
    session.setPhase(CleanupSession::Phase::running);
    for (std::int64_t index = 0; index < processed; ++index) {
        session.record(session.items()[static_cast<std::size_t>(index)], Remover::MovedToTrash{});
    }
    session.setCurrent(std::move(current));
}

// The free space rises from 100,412 MB to 103,620 MB, a gain of 3,208 MB. That equals trashOnly's
// total, so the result's figures agree with its items.
void finish(CleanupSession& session) {
    session.setFreeBefore(100'412'000'000);
    session.setFreeAfter(103'620'000'000);
    session.setPhase(CleanupSession::Phase::finished);
}

// The stage is destroyed on return and takes the sheet with it, so each sheet is used for exactly
// one shot.
void shoot(tour::Tour& tour, Sheet* sheet, const QString& name) {
    Stage stage;
    stage.open(sheet);
    tour.save(stage, name, QSize(1000, 700));
}

} // namespace
} // namespace tarvik::views

TARVIK_TOUR(sheets) {
    using namespace tarvik;
    using namespace tarvik::views;
    using app::CleanupSession;
    using app::MoveSession;
    using services::Mover;
    using services::Remover;
    // One model serves every sheet below; each shot builds its own session.
    auto model = testing::makeModel(testing::fakeEnvironment({}));

    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        shoot(tour, new CleanupSheet(*model, session, nullptr), QStringLiteral("cleanup-confirm"));
    }
    {
        auto session = std::make_shared<CleanupSession>(mixed());
        shoot(tour, new CleanupSheet(*model, session, nullptr),
              QStringLiteral("cleanup-confirm-mixed"));
    }
    {
        auto session = std::make_shared<CleanupSession>(mixed());
        auto* sheet = new CleanupSheet(*model, session, nullptr);
        Stage stage;
        stage.open(sheet);
        // The primary button is found by object name and clicked after the sheet opens and before
        // the save. The shot therefore shows the state that the click leads to.
        sheet->findChild<QPushButton*>(QStringLiteral("cleanup.primary"))->click();
        tour.save(stage, QStringLiteral("cleanup-confirm-permanent"), QSize(1000, 700));
    }
    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        // The long current path shows how the running sheet lays out text that is wider than the
        // sheet.
        runTo(*session, 2,
              "/home/tester/Projects/a-very-long-client-project-name/packages/web-frontend/"
              "node_modules/.cache/webpack/some-long-folder");
        shoot(tour, new CleanupSheet(*model, session, nullptr), QStringLiteral("cleanup-running"));
    }
    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        runTo(*session, 2, "Slack cache");
        // A stop is requested while items 0 and 1 are done, but the session stays in the running
        // phase.
        session->setStopRequested(true);
        shoot(tour, new CleanupSheet(*model, session, nullptr),
              QStringLiteral("cleanup-running-stopping"));
    }
    {
        auto session = std::make_shared<CleanupSession>(mixed());
        session->setPhase(CleanupSession::Phase::running);
        for (const auto& item : session->items()) {
            // Alternative 0 of the removal variant is recorded as moved to the trash; every other
            // alternative is recorded as removed by its tool.
            session->record(item, item.removal.index() == 0
                                      ? Remover::Outcome(Remover::MovedToTrash{})
                                      : Remover::Outcome(Remover::RemovedByTool{}));
        }
        finish(*session);
        shoot(tour, new CleanupSheet(*model, session, nullptr), QStringLiteral("cleanup-result"));
    }
    {
        // Reached by Tab: the focus mark on "Cancel".
        auto session = std::make_shared<CleanupSession>(trashOnly());
        Stage stage;
        stage.open(new CleanupSheet(*model, session, nullptr));
        // The stage is resized again after the sheet opens, then shown and activated. The two Tab
        // presses are sent only if the window becomes active in time; otherwise the shot is saved
        // without them.
        stage.resize(1000, 700);
        stage.show();
        stage.activateWindow();
        if (QTest::qWaitForWindowActive(&stage)) {
            QTest::keyClick(stage.windowHandle(), Qt::Key_Tab);
            QTest::keyClick(stage.windowHandle(), Qt::Key_Tab);
        }
        tour.save(stage, QStringLiteral("cleanup-confirm-tab"), QSize(1000, 700));
    }
    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        // Processing 4 records all four trashOnly items, and the current line is left empty.
        runTo(*session, 4, "");
        finish(*session);
        auto* sheet = new CleanupSheet(*model, session, nullptr);
        Stage stage;
        stage.open(sheet);
        // The emptyTrash button is clicked on the finished sheet before the save.
        sheet->findChild<QPushButton*>(QStringLiteral("cleanup.emptyTrash"))->click();
        tour.save(stage, QStringLiteral("cleanup-result-empty-trash"), QSize(1000, 700));
    }
    {
        auto session = std::make_shared<CleanupSession>(mixed());
        session->setPhase(CleanupSession::Phase::running);
        int index = 0;
        for (const auto& item : session->items()) {
            // Even positions fail and odd ones succeed. In mixed this makes w1, w3, n and vol
            // fail, while w2, w4, img and sim are removed.
            if (index++ % 2 == 0) {
                // The reason as the remover writes it, in the tour's language.
                session->record(item, Remover::Failed{model::Text::localized(
                                          "It changed since the scan. Scan again.",
                                          "Why an item was not removed: it is no longer what the "
                                          "scan saw")});
            } else {
                session->record(item, item.removal.index() == 0
                                          ? Remover::Outcome(Remover::MovedToTrash{})
                                          : Remover::Outcome(Remover::RemovedByTool{}));
            }
        }
        finish(*session);
        shoot(tour, new CleanupSheet(*model, session, nullptr),
              QStringLiteral("cleanup-result-failures"));
    }
    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        runTo(*session, 2, "target");
        // Two of the four items are recorded before the session is marked stopped and finished.
        session->setStopped(true);
        finish(*session);
        shoot(tour, new CleanupSheet(*model, session, nullptr),
              QStringLiteral("cleanup-result-stopped"));
    }
    {
        auto session = std::make_shared<CleanupSession>(trashOnly());
        runTo(*session, 4, "");
        finish(*session);
        // The trash is marked emptied after finishing; here it is set directly rather than by a
        // click.
        session->setTrashEmptied(true);
        shoot(tour, new CleanupSheet(*model, session, nullptr),
              QStringLiteral("cleanup-result-trash-emptied"));
    }

    // One 14,200,000,000-byte item and one destination are shared by every move shot.
    const model::CleanupItem item =
        named(testing::trashItem("m", model::CategoryID::largeFiles,
                                 {"/home/tester/Movies/Holiday 2023.mov"}, 14'200'000'000),
              "Holiday 2023.mov");
    const QString destination = QStringLiteral("/media/tester/Backup Disk/Archive/Videos");
    {
        auto session = std::make_shared<MoveSession>(item, destination);
        // A fresh session with no total, copied amount or outcome.
        shoot(tour, new MoveSheet(*model, session, nullptr), QStringLiteral("move-checking"));
    }
    {
        auto session = std::make_shared<MoveSession>(item, destination);
        // 5,930,000,000 of 14,200,000,000 bytes copied, about 42 percent.
        session->setTotal(14'200'000'000);
        session->setCopied(5'930'000'000);
        shoot(tour, new MoveSheet(*model, session, nullptr), QStringLiteral("move-copying"));
    }
    {
        auto session = std::make_shared<MoveSession>(item, destination);
        // Only the new path is given; the outcome's other fields keep their defaults.
        session->setOutcome(Mover::Moved{destination.toStdString() + "/Holiday 2023.mov"});
        shoot(tour, new MoveSheet(*model, session, nullptr), QStringLiteral("move-moved"));
    }
    {
        auto session = std::make_shared<MoveSession>(item, destination);
        // The fields of Moved are given by position here, so this list must follow the order of
        // its members.
        session->setOutcome(Mover::Moved{
            destination.toStdString() + "/Holiday 2023.mov",
            2'400'000'000,
            {destination.toStdString() + "/Tarvik kept from a move 4F2A91C0"},
            {},
            0,
            {{destination.toStdString() + "/Tarvik unfinished move 1B2C3D4E", 8'192'000}}});
        shoot(tour, new MoveSheet(*model, session, nullptr),
              QStringLiteral("move-moved-leftovers"));
    }
    {
        auto session = std::make_shared<MoveSession>(item, destination);
        // The reason as the mover writes it, in the tour's language.
        session->setOutcome(Mover::Failed{*Mover::spaceProblem(14'200'000'000, 9'800'000'000)});
        shoot(tour, new MoveSheet(*model, session, nullptr), QStringLiteral("move-not-moved"));
    }
}
