#include "RemoverTestKit.h"

#include "model/FileTarget.h"
#include "model/Translations.h"
#include "platform/ErrorText.h"
#include "services/Remover.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvik::services {
namespace {

// Why an item couldn't go to the Trash, as the cleanup hands it on: in the interface language,
// the sentence from its catalog and the system's reason from the C library's German messages.
class RemoverInGerman : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(model::Translations::install("de")); }
    void TearDown() override { model::Translations::install("en"); }

    RemoverHome m_home;
};

TEST_F(RemoverInGerman, AMoveTheSystemRefusesIsSaidWithNoEnglishLeft) {
    if (!platform::systemMessageCatalog("de")) {
        GTEST_SKIP() << "the C library's German messages are not installed (libc-l10n)";
    }
    const std::string trash = m_home.home + "/.local/share/Trash";
    struct Case {
        std::string item;     // in the home
        std::string readOnly; // made read-only for the move
        std::string said;
    };
    const std::vector<Case> cases = {
        {"locked/a.txt", "home/locked",
         "Es konnte nicht in den Papierkorb verschoben werden: Keine Berechtigung."},
        {"free/b.txt", "home/.local/share/Trash/info",
         "Die Wiederherstellungsinformationen konnten nicht in \u201E" + trash +
             "\u201C geschrieben werden: Keine Berechtigung."},
    };
    m_home.tree.folder("home/.local/share/Trash/files");
    m_home.tree.folder("home/.local/share/Trash/info");
    for (const Case& c : cases) {
        m_home.tree.fileWithContent("home/" + c.item, "x");
    }
    if (testing::isRoot()) {
        // The unprivileged user must own the home and its Trash, or that Trash is not its own.
        ASSERT_EQ(::lchown(m_home.home.c_str(), 65534, 65534), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home.home)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const auto target = model::FileTarget::watching(m_home.path(c.item));
        ASSERT_TRUE(target);
        Remover remover = m_home.remover();
        m_home.tree.setMode(c.readOnly, 0555);
        TARVIK_RUN_UNPRIVILEGED(said, reasonOf(remover.moveToTrash({*target})));
        m_home.tree.setMode(c.readOnly, 0755);
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(std::filesystem::exists(target->path));
        EXPECT_TRUE(m_home.trashed("info").empty());
    }
}

} // namespace
} // namespace tarvik::services
