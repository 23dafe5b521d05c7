#pragma once
// The window over a real model: the application shell (menus and window root) around fake
// scanners, a fake remover and a fake update check, shown offscreen.

#include "../app/AppTestKit.h"
#include "../app/CleanupTestKit.h"
#include "ViewsTestKit.h"

#include "app/AppModel.h"
#include "views/shell/AppShell.h"
#include "views/shell/RootView.h"
#include "views/shell/SheetHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvik::views {

struct WindowFixture : ::testing::Test {
    using CategoryID = model::CategoryID;

    // logs: "a" (5,000 bytes) and "b"; appCaches: "c"; projects: empty.
    testing::FakeScanner caches{
        {CategoryID::logs, CategoryID::appCaches},
        {{CategoryID::logs,
          testing::outputOf({testing::trashItem("a", CategoryID::logs, {"/home/tester/a"}, 5'000),
                             testing::trashItem("b", CategoryID::logs, {"/home/tester/b"}, 300)})},
         {CategoryID::appCaches, testing::outputOf({testing::trashItem(
                                     "c", CategoryID::appCaches, {"/home/tester/c"}, 70'000)})}}};
    testing::FakeScanner projects{{CategoryID::projects},
                                  {{CategoryID::projects, testing::outputOf({})}}};
    std::shared_ptr<testing::FakeStorage> storage = std::make_shared<testing::FakeStorage>();
    std::shared_ptr<testing::FakeRemover> remover = std::make_shared<testing::FakeRemover>();
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<AppShell> shell;
    // Changes the environment before the model is made; set in a fixture's constructor.
    std::function<void(app::AppEnvironment&)> configure;

    void SetUp() override;
    void TearDown() override;

    MainWindow& window() { return shell->mainWindow(); }
    RootView& root() { return shell->root(); }
    SheetHost& sheets() { return *root().sheets(); }
    // Runs a full scan to its end.
    void scan();
    model::CleanupItem item(const std::string& id) const;
    void tick(const std::string& id);
};

} // namespace tarvik::views
