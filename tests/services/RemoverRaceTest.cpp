#include "RemoverTestKit.h"

#include "model/FileTarget.h"
#include "services/Remover.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using model::FileTarget;
using testing::contentOf;
using testing::ScopedRaceHook;

const std::string kChanged = "It changed since the scan. Scan again.";

std::uint64_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

bool isLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// An installer in Downloads, a decoy outside the home, and "a.alt", a link to the decoy, ready
// to take the installer's name.
class SwappedInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        m_decoy = m_home.tree.fileWithContent("outside/decoy.txt", "decoy");
        m_installer = m_home.tree.fileWithContent("home/Downloads/a.dmg", "installer bytes");
        m_aside = m_home.path("Downloads/a.alt");
        ASSERT_EQ(::symlink(m_decoy.c_str(), m_aside.c_str()), 0);
        m_target = *FileTarget::watching(m_installer);
    }

    std::string trashPath(const std::string& folder, const std::string& name) const {
        return m_home.home + "/.local/share/Trash/" + folder + "/" + name;
    }

    RemoverHome m_home;
    std::string m_decoy;
    std::string m_installer;
    std::string m_aside;
    FileTarget m_target;
};

// The swap happens after every look, between the last one and the rename: what arrives in the
// Trash is the link, which goes back; the move is refused and leaves no restore information.
TEST_F(SwappedInstaller, ALinkSwappedInRightBeforeTheRenameGoesBackAndTheMoveIsRefused) {
    int calls = 0;
    const ScopedRaceHook hook([&](int, const char* name) {
        if (std::string(name) == "a.dmg" && calls++ == 0) {
            ASSERT_EQ(::renameat2(AT_FDCWD, m_installer.c_str(), AT_FDCWD, m_aside.c_str(),
                                  RENAME_EXCHANGE),
                      0);
        }
    });
    Remover remover = m_home.remover();
    EXPECT_EQ(reasonOf(remover.moveToTrash({m_target})), kChanged);
    EXPECT_TRUE(isLink(m_installer)) << "the link is back under its name";
    EXPECT_EQ(inodeOf(m_aside), m_target.inode);
    EXPECT_TRUE(m_home.trashed().empty());
    EXPECT_TRUE(m_home.trashed("info").empty());
    EXPECT_EQ(contentOf(m_decoy), "decoy");
}

// When something takes the old name again before the link can go back, the link stays in the
// Trash with its restore information and the reason says where it is.
TEST_F(SwappedInstaller, ALinkThatCantGoBackStaysInTheTrashAndTheReasonSaysWhere) {
    int calls = 0;
    const ScopedRaceHook hook([&](int, const char* name) {
        if (std::string(name) != "a.dmg") {
            return;
        }
        if (++calls == 1) {
            ASSERT_EQ(::renameat2(AT_FDCWD, m_installer.c_str(), AT_FDCWD, m_aside.c_str(),
                                  RENAME_EXCHANGE),
                      0);
        } else if (calls == 2) {
            // Right after the rename into the Trash: a new file takes the name.
            m_home.tree.fileWithContent("home/Downloads/a.dmg", "newer");
        }
    });
    Remover remover = m_home.remover();
    const std::string reason = reasonOf(remover.moveToTrash({m_target}));
    EXPECT_NE(reason, "");
    EXPECT_NE(reason.find(trashPath("files", "a.dmg")), std::string::npos) << reason;
    EXPECT_NE(reason.find("Scan again."), std::string::npos) << reason;
    EXPECT_TRUE(isLink(trashPath("files", "a.dmg")));
    EXPECT_FALSE(contentOf(trashPath("info", "a.dmg.trashinfo")).empty());
    EXPECT_EQ(contentOf(m_installer), "newer");
    EXPECT_EQ(inodeOf(m_aside), m_target.inode);
    EXPECT_EQ(contentOf(m_decoy), "decoy");
}

// Another process swaps the two names in a tight loop while the installer is removed: whatever
// the timing, success means the scanned file itself is in the Trash, and a refusal leaves it
// in Downloads. Bounded by the number of rounds.
TEST_F(SwappedInstaller, SwapsInALoopNeverReportTheWrongEntryAsMoved) {
    constexpr int kRounds = 150;
    int moved = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            std::filesystem::remove_all(m_home.home + "/.local/share/Trash");
            std::filesystem::remove_all(m_home.path("Downloads"));
            m_installer = m_home.tree.fileWithContent("home/Downloads/a.dmg", "installer bytes");
            ASSERT_EQ(::symlink(m_decoy.c_str(), m_aside.c_str()), 0);
            m_target = *FileTarget::watching(m_installer);
        }
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done.load(std::memory_order_relaxed)) {
                ::renameat2(AT_FDCWD, m_installer.c_str(), AT_FDCWD, m_aside.c_str(),
                            RENAME_EXCHANGE);
            }
        });
        Remover remover = m_home.remover();
        const Remover::Outcome outcome = remover.moveToTrash({m_target});
        done = true;
        swapper.join();

        const std::string trashed = trashPath("files", "a.dmg");
        if (std::holds_alternative<Remover::MovedToTrash>(outcome)) {
            ++moved;
            ASSERT_FALSE(isLink(trashed)) << "round " << round;
            ASSERT_EQ(inodeOf(trashed), m_target.inode) << "round " << round;
            ASSERT_TRUE(isLink(m_installer) || isLink(m_aside)) << "round " << round;
        } else {
            const std::string reason = reasonOf(outcome);
            if (reason.find("Trash as") == std::string::npos) {
                ASSERT_TRUE(inodeOf(m_installer) == m_target.inode ||
                            inodeOf(m_aside) == m_target.inode)
                    << "round " << round << ": " << reason;
                ASSERT_FALSE(std::filesystem::exists(trashed)) << "round " << round;
            }
        }
        ASSERT_EQ(contentOf(m_decoy), "decoy") << "round " << round;
    }
    std::printf("%d of %d rounds moved the installer\n", moved, kRounds);
}

// A folder put in place of the item's folder after it was opened (as a mount over it would be)
// reaches no link: the item is refused as changed, not as reached through a link.
TEST(RemoverParentFolder, AnotherFolderInPlaceOfTheParentIsRefusedAsChanged) {
    RemoverHome home;
    const std::string file = home.tree.file("home/work/sub/c.txt", 5);
    const FileTarget target = *FileTarget::watching(file);
    Remover remover = home.remover();
    Remover::Hooks hooks;
    hooks.folderOpened = [&](const FileTarget&) {
        ASSERT_EQ(::rename(home.path("work/sub").c_str(), home.path("work/old").c_str()), 0);
        home.tree.folder("home/work/sub");
    };
    remover.setHooks(hooks);
    EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kChanged);
    EXPECT_TRUE(std::filesystem::exists(home.path("work/old/c.txt")));
    EXPECT_TRUE(home.trashed().empty());
}

} // namespace
} // namespace tarvik::services
