// The category screens: mixed safety labels with a locked row, worktree groups, duplicate groups
// opened, and a group of each halfway through opening or closing, the filter hiding rows, the
// simulators and Trash screens, and the idle screen.

#include "../CategoryTestKit.h"
#include "Tour.h"

#include "model/Text.h"
#include "views/category/CategoryToolbarControls.h"
#include "views/category/CategoryView.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemListView.h"
#include "views/look/Theme.h"
#include "views/shell/MainWindow.h"
#include "views/shell/RootView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

using namespace tarvik;
using model::CategoryID;
using testing::row;

// Sizes are in decimal megabytes, for example 2'400 * kMB is 2,400,000,000 bytes.
constexpr std::int64_t kMB = 1'000'000;

// A category screen under a strip holding the toolbar controls, as the window shows them.
struct Screen {
    // The page is a column: the toolbar strip on top, and the category view taking all the
    // remaining height with stretch 1.
    Screen(app::AppModel& model, CategoryID category, const QString& search = {}) {
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strip = new QWidget(&page);
        strip->setAutoFillBackground(true);
        QPalette palette = strip->palette();
        // The strip is filled with the theme's surface colour, so it stands apart from the page
        // below it.
        palette.setColor(QPalette::Window, views::Theme::surface());
        strip->setPalette(palette);
        auto* stripRow = new QHBoxLayout(strip);
        stripRow->setContentsMargins(16, 10, 16, 10);
        // The stretch in front of the controls pushes them to the strip's right edge.
        stripRow->addStretch();
        controls = new views::CategoryToolbarControls(model, strip);
        stripRow->addWidget(controls);
        column->addWidget(strip);
        view = new views::CategoryView(model, category, &page);
        column->addWidget(view, 1);
        // The search text reaches the view only through this connection. It is made before the
        // initial search is set, so that search filters the view.
        QObject::connect(controls, &views::CategoryToolbarControls::searchTextChanged, view,
                         &views::CategoryView::setSearchText);
        // An empty search sets nothing, and the view stays unfiltered.
        if (!search.isEmpty()) {
            controls->setSearchText(search);
        }
    }
    // The page owns the strip, the controls and the view through Qt parenting. The two pointers
    // below do not own what they point to.
    QWidget page;
    views::CategoryToolbarControls* controls = nullptr;
    views::CategoryView* view = nullptr;
};

// The item is taken by value, so the caller's item keeps its own badge.
model::CleanupItem badged(model::CleanupItem item, const std::string& badge) {
    item.badge = badge;
    return item;
}

// Opens or closes a group from the list and holds its motion halfway.
void holdGroupHalfway(views::ItemListView& list, const std::string& group) {
    // toggleGroup starts the list's group motion. Pausing it and setting half its duration freezes
    // the frame in the middle, so a shot saved next shows the group partly open.
    list.toggleGroup(list.rows().rowOfGroup(group));
    QVariantAnimation* motion = list.groupMotion();
    motion->pause();
    motion->setCurrentTime(motion->duration() / 2);
}

// A worktree row as the scan writes it: the branch as its badge, what git said as its detail.
model::CleanupItem worktree(const std::string& branch, const std::string& repository,
                            std::int64_t size, std::int64_t uncommitted) {
    // Starts from the kit's worktree, then overrides its badge, its safety when it is clean, and
    // its detail.
    model::CleanupItem item = testing::worktree(branch, repository, size);
    item.badge = branch;
    if (uncommitted == 0) {
        // A worktree with uncommitted files keeps the safety the kit gave it.
        item.safetyLevel = model::Safety::askAI; // as the scan labels a clean worktree
    }
    // 3 takes the plural "%lld files not committed" and 1 the singular form. 0, or any count below
    // it, takes "everything committed".
    item.detail =
        uncommitted > 0
            ? model::Text::localizedCount(
                  "%lld files not committed", "%lld file not committed",
                  "Fact in a Git Worktrees row; %lld is a number of changed files", uncommitted,
                  {uncommitted})
            : model::Text::localized("everything committed",
                                     "Fact in a Git Worktrees row: no uncommitted changes");
    return item;
}

} // namespace

// Each model and its screens live in their own scope, and every screen is saved at a fixed size.
TARVIK_TOUR(category) {
    // Mixed labels, a badge, a locked row, a ticked row, one item with two paths.
    model::CleanupItem locked =
        row("Gradle caches", CategoryID::packageCaches, 2'400 * kMB, ".gradle/caches");
    // The reason as the program writes it for a tool that is running, in the tour's language.
    locked.lockedReason = model::Text::localized("Running. Quit it to remove it.",
                                                 "Why a running app can't be selected");
    // Adding a second target to the row's removal makes one item with two paths. std::get throws
    // bad_variant_access if the removal is not a TrashRemoval.
    model::CleanupItem twoPaths =
        row("Yarn cache", CategoryID::packageCaches, 860 * kMB, "Library/Caches/Yarn");
    model::FileTarget second;
    second.path = "/opt/yarn-cache";
    std::get<model::TrashRemoval>(twoPaths.removal).targets.push_back(second);
    testing::ScannedModel mixed(
        {{CategoryID::packageCaches,
          testing::outputOf(
              {badged(row("npm cache", CategoryID::packageCaches, 3'100 * kMB, ".npm/_cacache"),
                      "npm"),
               row("pnpm store", CategoryID::packageCaches, 5'600 * kMB, "Library/pnpm/store"),
               row("Maven repository", CategoryID::packageCaches, 1'800 * kMB, ".m2/repository"),
               locked, twoPaths,
               badged(row("pip cache", CategoryID::packageCaches, 240 * kMB, "Library/Caches/pip"),
                      "Python"),
               row("Homebrew downloads with a long name that goes on", CategoryID::packageCaches,
                   12 * kMB,
                   "Library/Caches/Homebrew/downloads/some/very/long/"
                   "path/that/needs/shortening/in/the/middle")})}});
    // npm is ticked before the screen is built, so it shows as ticked in the first shot.
    mixed->setSelected(mixed.item(CategoryID::packageCaches, "npm cache"), true);
    {
        Screen screen(*mixed, CategoryID::packageCaches);
        tour.save(screen.page, QStringLiteral("category-mixed"), QSize(940, 760));
        // The same screen is saved again at a narrower width.
        tour.save(screen.page, QStringLiteral("category-mixed-narrow"), QSize(700, 760));
        // The narrowest a screen gets (the smallest window beside the widest sidebar), with an
        // Ask AI row ticked: the Ask AI link goes under the legend.
        mixed->setSelected(mixed.item(CategoryID::packageCaches, "pnpm store"), true);
        // The width is the window's minimum width minus the sidebar's maximum width.
        tour.save(screen.page, QStringLiteral("category-ask-ai-ticked-narrowest"),
                  QSize(views::MainWindow::kMinimumWidth - views::RootView::kSidebarMaximum, 760));
    }

    // Two worktrees of the shop repository share a group. hotfix-2.1 and docs have no uncommitted
    // files, so they are labelled Ask AI.
    testing::ScannedModel worktrees(
        {{CategoryID::worktrees,
          testing::outputOf({worktree("feature-login", "/home/tester/Code/shop", 420 * kMB, 3),
                             worktree("hotfix-2.1", "/home/tester/Code/shop", 380 * kMB, 0),
                             worktree("experiment", "/home/tester/Code/engine", 1'900 * kMB, 12),
                             worktree("docs", "/srv/repos/site", 15 * kMB, 0)})}});
    worktrees->setSelected(worktrees.item(CategoryID::worktrees, "hotfix-2.1"), true);
    {
        Screen screen(*worktrees, CategoryID::worktrees);
        tour.save(screen.page, QStringLiteral("category-worktrees"), QSize(940, 760));
        // The shot saved next catches the shop group in the middle of its motion.
        holdGroupHalfway(*screen.view->list(), "/home/tester/Code/shop");
        tour.save(screen.page, QStringLiteral("category-worktrees-closing"), QSize(940, 760));
    }

    // Copies are grouped by their second argument into A, B and C. Each A copy is 4 * kMB * 100,
    // that is 400 MB.
    testing::ScannedModel duplicates(
        {{CategoryID::duplicates,
          testing::outputOf(
              {testing::duplicateCopy("a1", "A", "Movies/holiday.mov", 4 * kMB * 100, true),
               testing::duplicateCopy("a2", "A", "Desktop/holiday.mov", 4 * kMB * 100, false,
                                      1'600'000'000),
               testing::duplicateCopy("a3", "A", "Downloads/holiday.mov", 4 * kMB * 100),
               testing::duplicateCopy("b1", "B", "Documents/report.pdf", 60 * kMB, true),
               testing::duplicateCopy("b2", "B", "Downloads/report.pdf", 60 * kMB),
               testing::duplicateCopy("c1", "C", "Music/set.wav", 30 * kMB, true),
               testing::duplicateCopy("c2", "C", "set.wav", 30 * kMB)})}});
    // Two of A's three copies are ticked, and a1 is left unticked.
    duplicates->setSelected(duplicates.item(CategoryID::duplicates, "a2"), true);
    duplicates->setSelected(duplicates.item(CategoryID::duplicates, "a3"), true);
    {
        Screen screen(*duplicates, CategoryID::duplicates);
        auto& rows = screen.view->list()->rows();
        // Toggling through the row model acts at once: A and B open, and C stays closed.
        rows.toggleExpanded(rows.rowOfGroup("A"));
        rows.toggleExpanded(rows.rowOfGroup("B"));
        tour.save(screen.page, QStringLiteral("category-duplicates"), QSize(940, 820));
        // Group A closed at once, then opening again.
        views::ItemListView& list = *screen.view->list();
        // A is first closed at once through the rows. holdGroupHalfway then toggles it through the
        // list, which opens it with motion, held halfway.
        list.rows().toggleExpanded(list.rows().rowOfGroup("A"));
        holdGroupHalfway(list, "A");
        tour.save(screen.page, QStringLiteral("category-duplicates-opening"), QSize(940, 820));
    }

    testing::ScannedModel filtered(
        {{CategoryID::logs,
          testing::outputOf({row("system.log", CategoryID::logs, 48 * kMB, "Library/Logs/system"),
                             row("install.log", CategoryID::logs, 9 * kMB),
                             row("crash reports", CategoryID::logs, 3 * kMB),
                             row("old.log", CategoryID::logs, 120 * kMB, "Library/Logs/old"),
                             row("Xcode logs", CategoryID::logs, 2 * kMB)})}});
    {
        // A search for "log" is typed into the toolbar, so the list hides rows that do not match.
        Screen screen(*filtered, CategoryID::logs, QStringLiteral("log"));
        tour.save(screen.page, QStringLiteral("category-filtered"), QSize(940, 560));
        // A second screen on the same model with a search that matches no row shows the empty
        // state.
        Screen nothing(*filtered, CategoryID::logs, QStringLiteral("nothing like this"));
        tour.save(nothing.page, QStringLiteral("category-nothing-matches"), QSize(940, 520));
    }

    // One model feeds two screens, simulators and Trash.
    testing::ScannedModel tools(
        {{CategoryID::simulators,
          testing::outputOf({testing::simulatorDevice("iPhone 15 Pro", 6'200 * kMB),
                             testing::simulatorDevice("iPad Air (5th generation)", 3'900 * kMB)})},
         {CategoryID::trash,
          testing::outputOf({testing::trashRow(
              7'345 * kMB,
              model::Text::localizedCount("%lld files", "%lld file",
                                          "Detail of the Trash row; %lld is the number of files",
                                          1'284, {std::int64_t{1'284}}))})}});
    {
        Screen screen(*tools, CategoryID::simulators);
        tour.save(screen.page, QStringLiteral("category-simulators"), QSize(940, 760));
        Screen trash(*tools, CategoryID::trash);
        tour.save(trash.page, QStringLiteral("category-trash"), QSize(940, 420));
    }

    // This model has never scanned, so the Docker screen shows its idle state.
    auto idleModel = testing::makeModel(testing::fakeEnvironment({}));
    {
        Screen screen(*idleModel, CategoryID::docker);
        tour.save(screen.page, QStringLiteral("category-idle-docker"), QSize(940, 520));
    }
}
