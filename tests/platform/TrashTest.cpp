#include "platform/Trash.h"

#include "platform/DescriptorBudget.h"
#include "platform/RaceHooks.h"
#include "platform/UniqueFd.h"
#include "support/CallFault.h"
#include "support/FixtureTree.h"
#include "support/ListingFault.h"
#include "support/ScopedRaceHook.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::contentOf;
using testing::FixtureTree;

const Trash::EmptyingFailure kStopped{.kind = Trash::EmptyingFailure::Kind::stopped};

Trash::EmptyingFailure unreadable(int error) {
    return {.kind = Trash::EmptyingFailure::Kind::unreadable, .error = error};
}

// An emptying's outcome in a few words, to carry it out of an unprivileged child.
std::string describe(const std::optional<Trash::EmptyingFailure>& failure) {
    if (!failure) {
        return "emptied";
    }
    return std::to_string(static_cast<int>(failure->kind)) + " " + failure->item + " " +
           std::strerror(failure->error) + " " + std::to_string(failure->count);
}

void chownTree(const std::string& root, uid_t owner) {
    ASSERT_EQ(::lchown(root.c_str(), owner, owner), 0) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
    }
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The fields of a .trashinfo file, after checking its layout.
std::map<std::string, std::string> infoOf(const std::string& path) {
    const std::string text = contentOf(path);
    static const std::regex layout("\\[Trash Info\\]\nPath=([A-Za-z0-9%/._~-]+)\n"
                                   "DeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n"
                                   "X-Tarvik-Locked-While-Moving=true\n");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(text, match, layout)) << path << ":\n" << text;
    if (match.empty()) {
        return {};
    }
    return {{"Path", percentDecoded(match[1])}, {"DeletionDate", match[2]}};
}

std::string uidText() {
    return std::to_string(::getuid());
}

struct HomeFixture {
    FixtureTree tree;
    std::string home = tree.folder("home");
    std::string data = tree.path("data");
    std::string trashFolder = data + "/Trash";
    Trash trash{home, data, {}};
};

TEST(Trash, AnItemWhoseNameIsTakenGetsAnotherAndEveryOneCanBeRestored) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string first = tree.fileWithContent("home/a/Grüße 100%.txt", "first");
    ASSERT_EQ(fixture.trash.trashItem(first), std::nullopt);
    tree.fileWithContent("home/a/Grüße 100%.txt", "second");
    ASSERT_EQ(fixture.trash.trashItem(first), std::nullopt);
    const std::string third = tree.fileWithContent("home/b/Grüße 100%.txt", "third");
    ASSERT_EQ(fixture.trash.trashItem(third), std::nullopt);
    tree.fileWithContent("home/c/folder/inside", "fourth");
    ASSERT_EQ(fixture.trash.trashItem(tree.path("home/c/folder")), std::nullopt);

    const std::string files = fixture.trashFolder + "/files";
    const std::string info = fixture.trashFolder + "/info";
    ASSERT_EQ(namesIn(files).size(), 4u);
    ASSERT_EQ(namesIn(info).size(), 4u);
    for (const auto& path : {fixture.trashFolder, files, info}) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << path;
    }

    // Put everything back the way a file manager does, from the restore information alone;
    // each restored item is then set aside so the next one with the same place can return.
    std::multiset<std::pair<std::string, std::string>> restored;
    int count = 0;
    for (const auto& name : namesIn(files)) {
        const std::string original = infoOf(info + "/" + name + ".trashinfo").at("Path");
        ASSERT_FALSE(exists(original)) << original;
        ASSERT_EQ(::rename((files + "/" + name).c_str(), original.c_str()), 0) << original;
        const bool isFolder = std::filesystem::is_directory(original);
        restored.emplace(original, contentOf(isFolder ? original + "/inside" : original));
        const std::string aside = tree.folder("aside") + "/" + std::to_string(++count);
        ASSERT_EQ(::rename(original.c_str(), aside.c_str()), 0);
    }
    const std::multiset<std::pair<std::string, std::string>> expected = {
        {first, "first"},
        {first, "second"},
        {third, "third"},
        {tree.path("home/c/folder"), "fourth"}};
    EXPECT_EQ(restored, expected);
}

// A move killed between writing the restore information and the rename leaves information
// without an item. The next opening of that Trash removes it, and only it: not information
// another program is about to use (no mark of ours), not one whose item is there, not one a
// running move of ours holds locked.
TEST(Trash, RestoreInformationLeftByAKilledMoveGoesWhenTheTrashIsNextOpened) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string info = fixture.trashFolder + "/info";
    const std::string killed = tree.fileWithContent("home/killed.txt", "k");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed right before the rename, after the restore information is written.
        RaceHooks::setAfterLook([](int, const char* name) {
            if (std::string(name) == "killed.txt") {
                ::_exit(0);
            }
        });
        static_cast<void>(Trash(fixture.home, fixture.data, {}).trashItem(killed));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the hook never ran";
    ASSERT_TRUE(exists(info + "/killed.txt.trashinfo"));
    ASSERT_TRUE(exists(killed));
    const std::string ours = contentOf(info + "/killed.txt.trashinfo");
    tree.fileWithContent("data/Trash/info/theirs.txt.trashinfo",
                         "[Trash Info]\nPath=/x/theirs.txt\nDeletionDate=2024-01-01T00:00:00\n");
    tree.fileWithContent("data/Trash/info/present.txt.trashinfo", ours);
    tree.fileWithContent("data/Trash/files/present.txt", "p");
    tree.fileWithContent("data/Trash/info/running.txt.trashinfo", ours);
    const UniqueFd running(::open((info + "/running.txt.trashinfo").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(running.get(), LOCK_EX), 0);

    const std::string next = tree.fileWithContent("home/next.txt", "n");
    ASSERT_EQ(Trash(fixture.home, fixture.data, {}).trashItem(next), std::nullopt);

    EXPECT_EQ(namesIn(info),
              (std::vector<std::string>{"next.txt.trashinfo", "present.txt.trashinfo",
                                        "running.txt.trashinfo", "theirs.txt.trashinfo"}));
    EXPECT_EQ(contentOf(killed), "k");
}

// Makes the kernel answer error to every openat of this process from now on whose flags match:
// all the bits of flags set (Match::anyOf: one of them). False where the filter can't be
// installed.
enum class Match { exactly, anyOf };
bool refuseOpens(Match match, std::uint32_t flags, int error) {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const std::uint16_t test = match == Match::exactly ? BPF_JEQ : BPF_JSET;
    std::array<sock_filter, 9> filter{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The low half of the flags argument (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), flags, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    }};
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

// Makes the kernel refuse files without a name (O_TMPFILE) to this process from now on, as file
// systems without them (FAT, exFAT) do.
bool refuseFilesWithoutName() {
    return refuseOpens(Match::anyOf, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
}

// A move to the Trash killed at each step in turn (a kill at the n-th look), with and without
// files that have no name: the restore information is never seen partial or without our mark,
// and what a killed move left goes when the Trash is next opened.
TEST(Trash, AMoveKilledAtAnyStepLeavesNoPartialRestoreInformation) {
    for (const bool withoutNamelessFiles : {false, true}) {
        bool finished = false;
        for (int killAt = 1; !finished && killAt < 10; ++killAt) {
            SCOPED_TRACE(::testing::Message() << "without nameless files: " << withoutNamelessFiles
                                              << ", killed at look " << killAt);
            HomeFixture fixture;
            auto& tree = fixture.tree;
            const std::string info = fixture.trashFolder + "/info";
            const std::string item = tree.fileWithContent("home/item.txt", "i");
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (withoutNamelessFiles && !refuseFilesWithoutName()) {
                    ::_exit(3);
                }
                int looks = 0;
                RaceHooks::setAfterLook([&](int, const char*) {
                    if (++looks == killAt) {
                        ::_exit(0);
                    }
                });
                const bool moved = !Trash(fixture.home, fixture.data, {}).trashItem(item);
                ::_exit(moved ? 1 : 2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 3) {
                GTEST_SKIP() << "can't make this process refuse files without a name";
            }
            ASSERT_NE(WEXITSTATUS(status), 2) << "the move failed";
            finished = WEXITSTATUS(status) == 1;
            if (killAt == 1) {
                // Killed before a byte was written: the nameless file vanished with the process;
                // the pending one is there until the Trash is next opened.
                const auto names = namesIn(info);
                EXPECT_TRUE(withoutNamelessFiles
                                ? names.size() == 1 && names[0].starts_with(".tarvik-pending-")
                                : names.empty())
                    << ::testing::PrintToString(names);
            }
            for (const std::string& name : namesIn(info)) {
                if (name.ends_with(".trashinfo")) {
                    const auto fields = infoOf(info + "/" + name);
                    EXPECT_TRUE(fields.contains("Path") && fields.at("Path") == item) << name;
                } else {
                    EXPECT_TRUE(name.starts_with(".tarvik-pending-")) << name;
                }
            }

            const std::string next = tree.fileWithContent("home/next.txt", "n");
            ASSERT_EQ(Trash(fixture.home, fixture.data, {}).trashItem(next), std::nullopt);
            EXPECT_EQ(namesIn(info), finished ? (std::vector<std::string>{"item.txt.trashinfo",
                                                                          "next.txt.trashinfo"})
                                              : std::vector<std::string>{"next.txt.trashinfo"});
            EXPECT_EQ(exists(item), !finished);
        }
        EXPECT_TRUE(finished);
    }
}

TEST(Trash, TheTwoCopiesOfOneNameKeepTheirOwnRestoreInformation) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string path = tree.fileWithContent("home/report.pdf", "old");
    ASSERT_EQ(fixture.trash.trashItem(path), std::nullopt);
    tree.fileWithContent("home/report.pdf", "new");
    ASSERT_EQ(fixture.trash.trashItem(path), std::nullopt);

    const std::string files = fixture.trashFolder + "/files";
    const std::string info = fixture.trashFolder + "/info";
    EXPECT_EQ(namesIn(files), (std::vector<std::string>{"report.2.pdf", "report.pdf"}));
    EXPECT_EQ(namesIn(info),
              (std::vector<std::string>{"report.2.pdf.trashinfo", "report.pdf.trashinfo"}));
    EXPECT_EQ(infoOf(info + "/report.pdf.trashinfo").at("Path"), path);
    EXPECT_EQ(infoOf(info + "/report.2.pdf.trashinfo").at("Path"), path);
    EXPECT_EQ(contentOf(files + "/report.pdf"), "old");
    EXPECT_EQ(contentOf(files + "/report.2.pdf"), "new");
}

TEST(Trash, ANameAtTheLengthLimitStillFitsWithItsRestoreInformation) {
    HomeFixture fixture;
    std::string name;
    for (int i = 0; i < 125; ++i) {
        name += "\u00FC"; // two bytes each: 250 bytes
    }
    const std::string path = fixture.tree.fileWithContent("home/" + name, "one");
    ASSERT_EQ(fixture.trash.trashItem(path), std::nullopt);
    fixture.tree.fileWithContent("home/" + name, "two");
    ASSERT_EQ(fixture.trash.trashItem(path), std::nullopt);

    const auto stored = namesIn(fixture.trashFolder + "/files");
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& entry : stored) {
        EXPECT_LE(entry.size() + 10, 255u);
        EXPECT_EQ(infoOf(fixture.trashFolder + "/info/" + entry + ".trashinfo").at("Path"), path);
    }
}

TEST(Trash, ALinkMovesAsTheLinkItself) {
    HomeFixture fixture;
    const std::string outside = fixture.tree.fileWithContent("outside/kept", "data");
    const std::string link = fixture.tree.symlink(fixture.tree.path("outside"), "home/link");
    ASSERT_EQ(fixture.trash.trashItem(link), std::nullopt);
    struct stat status {};
    ASSERT_EQ(::lstat((fixture.trashFolder + "/files/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(contentOf(outside), "data");
    EXPECT_FALSE(exists(link));
}

TEST(Trash, RefusesWhatIsGoneAlreadyTrashedOrNotAPlainPath) {
    HomeFixture fixture;
    const auto missing = fixture.trash.trashItem(fixture.tree.path("home/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, ENOENT);
    EXPECT_EQ(missing->kind, Trash::Failure::Kind::gone);

    ASSERT_EQ(fixture.trash.trashItem(fixture.tree.file("home/once")), std::nullopt);
    const auto again = fixture.trash.trashItem(fixture.trashFolder + "/files/once");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, Trash::Failure::Kind::alreadyInTrash);
    EXPECT_TRUE(exists(fixture.trashFolder + "/files/once"));
    const auto holder = fixture.trash.trashItem(fixture.data);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->kind, Trash::Failure::Kind::holdsTrash);
    // The same trash reached through a link to its folder is still recognised.
    const std::string linkedData = fixture.tree.symlink(fixture.data, "linkedData");
    const Trash throughLink(fixture.home, linkedData, {});
    const auto linked = throughLink.trashItem(fixture.trashFolder + "/files/once");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->kind, Trash::Failure::Kind::alreadyInTrash);

    fixture.tree.file("home/x");
    for (const std::string& path :
         {std::string("home/x"), fixture.home + "/./x", fixture.home + "/../home/x",
          fixture.home + "//x", fixture.home + "/x/", std::string("/")}) {
        const auto refused = fixture.trash.trashItem(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->error, EINVAL) << path;
        EXPECT_EQ(refused->kind, Trash::Failure::Kind::notPlainPath) << path;
    }
    EXPECT_TRUE(exists(fixture.home + "/x"));
}

TEST(Trash, ATrashFolderThatIsALinkIsNeitherFilledNorEmptied) {
    for (const std::string linked : {"Trash", "Trash/files", "Trash/info"}) {
        HomeFixture fixture;
        auto& tree = fixture.tree;
        tree.folder(linked == "Trash" ? "data" : "data/Trash");
        const std::string kept = tree.fileWithContent("elsewhere/files/kept", "data");
        tree.folder("elsewhere/info");
        tree.symlink(tree.path(linked == "Trash" ? "elsewhere" : "elsewhere/files"),
                     "data/" + linked);
        const std::string item = tree.fileWithContent("home/item", "item");

        const auto refused = fixture.trash.trashItem(item);
        ASSERT_TRUE(refused) << linked;
        EXPECT_EQ(refused->kind, Trash::Failure::Kind::trashFolderIsLink) << linked;
        EXPECT_EQ(refused->folder, tree.path("data/" + linked));
        EXPECT_EQ(contentOf(item), "item") << linked;
        EXPECT_EQ(namesIn(tree.path("elsewhere/files")), std::vector<std::string>{"kept"});
        EXPECT_TRUE(namesIn(tree.path("elsewhere/info")).empty());

        const auto notEmptied = fixture.trash.emptyFolders();
        ASSERT_TRUE(notEmptied) << linked;
        // The home trash is named as a link; a part of it as not a folder of this user's.
        EXPECT_EQ(notEmptied->kind, Trash::EmptyingFailure::Kind::left);
        EXPECT_EQ(notEmptied->item, tree.path("data/" + linked));
        EXPECT_EQ(notEmptied->reason,
                  linked == "Trash" ? Trash::Left::symbolicLink : Trash::Left::notOwnFolder);
        EXPECT_EQ(contentOf(kept), "data") << linked;
        if (linked == "Trash") {
            EXPECT_TRUE(fixture.trash.folders().empty());
        }
    }
}

TEST(Trash, EmptyingRemovesOnlyTheLinkToAFolderOutsideAndEverythingElse) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string outside = tree.fileWithContent("outside/folder/precious", "keep me");
    tree.symlink(tree.path("outside/folder"), "home/shortcut");
    tree.fileWithContent("home/tree/a/b/c", "deep");
    tree.fifo("home/tree/pipe");
    tree.setMode("home/tree/a/b/c", 0444);
    tree.setMode("home/tree/a/b", 0555);
    tree.setMode("home/tree/a", 0);
    for (const char* name : {"shortcut", "tree"}) {
        ASSERT_EQ(fixture.trash.trashItem(tree.path(std::string("home/") + name)), std::nullopt);
    }
    tree.fileWithContent("data/Trash/expunged/leftover", "x");
    ASSERT_EQ(fixture.trash.folders(), std::vector<std::string>{fixture.trashFolder});

    EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    for (const char* part : {"files", "info", "expunged"}) {
        EXPECT_TRUE(namesIn(fixture.trashFolder + "/" + part).empty()) << part;
    }
    EXPECT_EQ(contentOf(outside), "keep me");
}

// Sets a file's modification time seconds into the past.
void makeOlder(const std::string& path, int seconds) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Restore information whose item has not arrived yet, held by a move of ours, stays when the
// emptying can't open it for want of descriptors (and the emptying still succeeds), as does the
// information of what it removed, for a later emptying; a folder in the info folder, no restore
// information at all, still goes.
TEST(Trash, EmptyingShortOfDescriptorsKeepsTheRestoreInformationOfAMoveUnderWay) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string info = fixture.trashFolder + "/info";
    ASSERT_EQ(fixture.trash.trashItem(tree.fileWithContent("home/old.txt", "o")), std::nullopt);
    const std::string moving =
        tree.fileWithContent("data/Trash/info/moving.txt.trashinfo",
                             "[Trash Info]\nPath=/x/moving.txt\nDeletionDate=2024-01-01T00:00:00\n"
                             "X-Tarvik-Locked-While-Moving=true\n");
    makeOlder(moving, 600);
    const UniqueFd held(::open(moving.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    ASSERT_EQ(::mkdir((info + "/stray.trashinfo").c_str(), 0700), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DescriptorBudget::setPatience(std::chrono::milliseconds(50));
        if (!refuseOpens(Match::exactly, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, EMFILE)) {
            ::_exit(3);
        }
        ::_exit(Trash(fixture.home, fixture.data, {}).emptyFolders() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "can't make this process refuse opens";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the emptying reported a problem";
    EXPECT_TRUE(namesIn(fixture.trashFolder + "/files").empty());
    EXPECT_EQ(namesIn(info),
              (std::vector<std::string>{"moving.txt.trashinfo", "old.txt.trashinfo"}));
}

// A trash folder whose items or restore information can't be listed (a failing disk, or a
// process still out of descriptors once its wait for them is over) is not emptied: the emptying
// says so, and every item keeps its restore information. Without the restore information no
// item goes, as whether each one's may go can't be told.
TEST(Trash, EmptyingATrashThatCantBeListedLeavesItAllAndSaysWhy) {
    struct Case {
        const char* part;
        testing::ListingStep step;
        int error;
    };
    for (const Case& each : {
             Case{"files", testing::ListingStep::read, EIO},
             Case{"files", testing::ListingStep::open, EMFILE},
             Case{"info", testing::ListingStep::read, EIO},
             Case{"info", testing::ListingStep::open, EMFILE},
         }) {
        SCOPED_TRACE(std::string(each.part) + ", error " + std::strerror(each.error));
        HomeFixture fixture;
        auto& tree = fixture.tree;
        tree.fileWithContent("home/folder/inside", "i");
        ASSERT_EQ(fixture.trash.trashItem(tree.path("home/folder")), std::nullopt);
        ASSERT_EQ(fixture.trash.trashItem(tree.fileWithContent("home/a.txt", "a")), std::nullopt);
        const std::vector<std::string> items{"a.txt", "folder"};
        const std::vector<std::string> info{"a.txt.trashinfo", "folder.trashinfo"};
        ASSERT_EQ(namesIn(fixture.trashFolder + "/files"), items);

        DescriptorBudget::setPatience(std::chrono::milliseconds(20));
        std::optional<Trash::EmptyingFailure> reason;
        const std::string why =
            testing::withListingFailing("/Trash/" + std::string(each.part), each.step, each.error,
                                        [&] { reason = fixture.trash.emptyFolders(); });
        DescriptorBudget::setPatience(DescriptorBudget::kPatience);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(reason, unreadable(each.error));
        EXPECT_EQ(namesIn(fixture.trashFolder + "/files"), items);
        EXPECT_EQ(namesIn(fixture.trashFolder + "/info"), info);

        EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt) << "emptied once it can be read";
        EXPECT_TRUE(namesIn(fixture.trashFolder + "/files").empty());
        EXPECT_TRUE(namesIn(fixture.trashFolder + "/info").empty());
    }
}

// A home trash behind a folder that can't be searched is not an empty Trash: the emptying says
// it couldn't be read, and what it holds stays.
TEST(Trash, EmptyingAHomeTrashThatCantBeReachedSaysItCouldntBeRead) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    tree.fileWithContent("data/Trash/files/a.txt", "a");
    tree.fileWithContent("data/Trash/info/a.txt.trashinfo", "[Trash Info]\n");
    if (testing::isRoot()) {
        // The unprivileged user must own its trash folders, or they are not its trash.
        chownTree(fixture.data, 65534);
    }
    tree.setMode("data", 0600);

    TARVIK_RUN_UNPRIVILEGED(reason, describe(fixture.trash.emptyFolders()));
    tree.setMode("data", 0700);
    EXPECT_EQ(reason, describe(unreadable(EACCES)));
    EXPECT_EQ(namesIn(fixture.trashFolder + "/files"), std::vector<std::string>{"a.txt"});
}

// Short of descriptors even a missing folder can't be opened: the emptying gives that reason and
// names no folder as "not yours", least of all one that isn't there.
TEST(Trash, EmptyingShortOfDescriptorsToOpenTheTrashSaysSo) {
    HomeFixture fixture;
    ASSERT_EQ(fixture.trash.trashItem(fixture.tree.fileWithContent("home/a.txt", "a")),
              std::nullopt);
    std::optional<Trash::EmptyingFailure> reason;
    DescriptorBudget::setPatience(std::chrono::milliseconds(20));
    // How the emptying opens a part of a trash folder (files, info, expunged) to list it.
    const std::string why = testing::withCallFailing(
        __NR_openat, EMFILE, [&] { reason = fixture.trash.emptyFolders(); },
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DescriptorBudget::setPatience(DescriptorBudget::kPatience);
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(reason, unreadable(EMFILE));
    EXPECT_EQ(namesIn(fixture.trashFolder + "/files"), std::vector<std::string>{"a.txt"});
}

// A second emptying takes an item's restore information while this one removes the item, and a
// program writes new information under that name for an item of its own still on its way: that
// information stays. The information this emptying looked at before removing an item goes
// however recent, as long as it is unchanged.
TEST(Trash, RestoreInformationThatReplacedTheOneOfARemovedItemStaysWhileRecent) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    tree.fileWithContent("home/x/sub/file", "x");
    ASSERT_EQ(fixture.trash.trashItem(tree.path("home/x")), std::nullopt);
    ASSERT_EQ(fixture.trash.trashItem(tree.fileWithContent("home/y.txt", "y")), std::nullopt);
    const std::string info = fixture.trashFolder + "/info/x.trashinfo";
    const std::string theirs =
        "[Trash Info]\nPath=/elsewhere/x\nDeletionDate=2024-01-01T00:00:00\n";
    bool replaced = false;
    {
        const testing::ScopedRaceHook hook([&](int, const char* name) {
            if (replaced || std::string_view(name) != "sub") {
                return;
            }
            replaced = true;
            ASSERT_EQ(::unlink(info.c_str()), 0);
            std::ofstream(info) << theirs;
        });
        EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    }
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(namesIn(fixture.trashFolder + "/files").empty());
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"), std::vector<std::string>{"x.trashinfo"});
    EXPECT_EQ(contentOf(info), theirs);
}

// A cleanup that was stopped doesn't wait for descriptors to clean up what killed moves left in
// the Trash: the move goes on, and the next one cleans up.
TEST(Trash, AStopSparesTheCleanUpOfKilledMovesItsWaitForDescriptors) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    tree.folder("data/Trash/files");
    const std::string dead =
        tree.fileWithContent("data/Trash/info/dead.txt.trashinfo",
                             "[Trash Info]\nPath=/x/dead.txt\nDeletionDate=2024-01-01T00:00:00\n"
                             "X-Tarvik-Locked-While-Moving=true\n");
    const std::string item = tree.fileWithContent("home/item.txt", "i");
    const UniqueFd home(::open(fixture.home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(home);
    std::stop_source stop;
    stop.request_stop();
    const std::int64_t waitsBefore = DescriptorBudget::descriptorWaits();
    std::optional<Trash::Failure> failure;
    // How restore information is opened to be locked.
    const std::string why = testing::withCallFailing(
        __NR_openat, EMFILE,
        [&] {
            failure =
                fixture.trash.trashEntry(home.get(), "item.txt", item, {}, {}, stop.get_token());
        },
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_FALSE(failure) << static_cast<int>(failure->kind);
    EXPECT_EQ(DescriptorBudget::descriptorWaits(), waitsBefore);
    EXPECT_TRUE(exists(dead));
    EXPECT_FALSE(exists(item));

    ASSERT_EQ(fixture.trash.trashItem(tree.fileWithContent("home/next.txt", "n")), std::nullopt);
    EXPECT_FALSE(exists(dead));
}

// Restore information another program wrote just before the emptying began, for an item still on
// its way, stays; once it is older than a minute and its item never came, it goes.
TEST(Trash, RecentRestoreInformationWithoutItsItemStaysForALaterEmptying) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string theirs = tree.fileWithContent(
        "data/Trash/info/theirs.txt.trashinfo",
        "[Trash Info]\nPath=/x/theirs.txt\nDeletionDate=2024-01-01T00:00:00\n");
    tree.folder("data/Trash/files");

    EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"),
              std::vector<std::string>{"theirs.txt.trashinfo"});

    makeOlder(theirs, 120);
    EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    EXPECT_TRUE(namesIn(fixture.trashFolder + "/info").empty());
}

// A file manager (or this program) moves items in while the Trash is emptied: they stay with
// their restore information, as does information written right before its item moves in. Only
// information whose item was gone before the emptying goes with it.
TEST(Trash, ItemsMovedInWhileTheTrashIsEmptiedKeepTheirRestoreInformation) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    tree.file("home/old/a/1");
    tree.file("home/old/b/2");
    ASSERT_EQ(fixture.trash.trashItem(tree.path("home/old")), std::nullopt);
    makeOlder(
        tree.fileWithContent("data/Trash/info/gone.txt.trashinfo",
                             "[Trash Info]\nPath=/x/gone.txt\nDeletionDate=2024-01-01T00:00:00\n"),
        120);
    const std::string during = tree.fileWithContent("home/during.txt", "d");
    const std::string theirs =
        "[Trash Info]\nPath=/x/theirs.txt\nDeletionDate=2024-01-01T00:00:00\n";
    bool movedIn = false;
    {
        bool inside = false;
        const testing::ScopedRaceHook hook([&](int, const char* name) {
            if (inside || movedIn || std::string_view(name) != "a") {
                return;
            }
            inside = true;
            movedIn = true;
            EXPECT_EQ(fixture.trash.trashItem(during), std::nullopt);
            tree.fileWithContent("data/Trash/info/theirs.txt.trashinfo", theirs);
            inside = false;
        });
        EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    }

    ASSERT_TRUE(movedIn);
    EXPECT_EQ(namesIn(fixture.trashFolder + "/files"), std::vector<std::string>{"during.txt"});
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"),
              (std::vector<std::string>{"during.txt.trashinfo", "theirs.txt.trashinfo"}));
    EXPECT_EQ(infoOf(fixture.trashFolder + "/info/during.txt.trashinfo")["Path"], during);
}

// Quitting stops an emptying of a large Trash soon: what is left stays, restorable, and a later
// emptying takes it.
TEST(Trash, AStopEndsTheEmptyingAndLeavesTheRestWithItsRestoreInformation) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    for (const char* name : {"one", "two", "three"}) {
        tree.fileWithContent(std::string("home/") + name + "/inside", name);
        ASSERT_EQ(fixture.trash.trashItem(tree.path(std::string("home/") + name)), std::nullopt);
    }
    std::stop_source stop;
    {
        // The stop comes as the first folder is being removed.
        const testing::ScopedRaceHook hook([&](int, const char*) { stop.request_stop(); });
        EXPECT_EQ(fixture.trash.emptyFolders(stop.get_token()), kStopped);
    }
    const std::vector<std::string> left = namesIn(fixture.trashFolder + "/files");
    EXPECT_GE(left.size(), 2U);
    std::vector<std::string> info;
    for (const std::string& name : left) {
        info.push_back(name + ".trashinfo");
    }
    std::sort(info.begin(), info.end());
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"), info);

    EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    for (const char* part : {"files", "info"}) {
        EXPECT_TRUE(namesIn(fixture.trashFolder + "/" + part).empty()) << part;
    }
}

// One huge folder holds a quit no longer than a few entries: the stop is looked at inside it.
TEST(Trash, AStopInsideOneLargeTreeLeavesTheRestOfItRestorable) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    constexpr int kFolders = 6;
    constexpr int kFiles = 20;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFiles; ++file) {
            tree.file("home/large/" + std::to_string(folder) + "/" + std::to_string(file));
        }
    }
    ASSERT_EQ(fixture.trash.trashItem(tree.path("home/large")), std::nullopt);
    const std::string large = fixture.trashFolder + "/files/large";
    const auto filesLeft = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(large)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    };

    std::stop_source stop;
    {
        // Raised as the third folder inside is entered: two have gone by then.
        int entered = 0;
        const testing::ScopedRaceHook hook([&](int, const char*) {
            if (++entered == 4) {
                stop.request_stop();
            }
        });
        EXPECT_EQ(fixture.trash.emptyFolders(stop.get_token()), kStopped);
    }
    ASSERT_TRUE(exists(large));
    EXPECT_EQ(filesLeft(), std::size_t{(kFolders - 2) * kFiles});
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"), std::vector<std::string>{"large.trashinfo"});

    EXPECT_EQ(fixture.trash.emptyFolders(), std::nullopt);
    for (const char* part : {"files", "info"}) {
        EXPECT_TRUE(namesIn(fixture.trashFolder + "/" + part).empty()) << part;
    }
}

TEST(Trash, EmptyingNeverGivesTheModeOfAFolderToALinkSwappedInForIt) {
    HomeFixture fixture;
    auto& tree = fixture.tree;
    const std::string key = tree.fileWithContent("keys/private", "secret");
    tree.setMode("keys/private", 0600);
    tree.file("home/locked/inside");
    tree.setMode("home/locked", 0500); // read-only: emptying gives it owner rights first
    ASSERT_EQ(fixture.trash.trashItem(tree.path("home/locked")), std::nullopt);
    // Between the look at the folder and the change of its mode, a link to the key file
    // takes its place.
    const std::string aside = tree.path("aside");
    const testing::ScopedRaceHook hook([&, done = false](int folderFd, const char* name) mutable {
        if (done || std::string_view(name) != "locked") {
            return;
        }
        done = true;
        ASSERT_EQ(::renameat(folderFd, name, AT_FDCWD, aside.c_str()), 0);
        ASSERT_EQ(::symlinkat(key.c_str(), folderFd, name), 0);
    });

    EXPECT_NE(fixture.trash.emptyFolders(), std::nullopt);

    struct stat status {};
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    EXPECT_EQ(contentOf(key), "secret");
}

TEST(Trash, EmptyingKeepsWhatCantBeRemovedWithItsRestoreInformationAndSaysWhy) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "only root can make an entry in this user's Trash that the user can't "
                        "remove; CI runs this as root";
    }
    HomeFixture fixture;
    auto& tree = fixture.tree;
    tree.fileWithContent("data/Trash/files/free", "x");
    tree.fileWithContent("data/Trash/info/free.trashinfo", "[Trash Info]\n");
    tree.fileWithContent("data/Trash/files/readonly/inner/file", "x");
    tree.fileWithContent("data/Trash/info/readonly.trashinfo", "[Trash Info]\n");
    tree.fileWithContent("data/Trash/files/locked/guarded/file", "x");
    tree.fileWithContent("data/Trash/info/locked.trashinfo", "[Trash Info]\n");
    chownTree(tree.path("data"), 65534);
    ASSERT_EQ(::lchown(tree.path("data/Trash/files/locked/guarded").c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown(tree.path("data/Trash/files/locked/guarded/file").c_str(), 0, 0), 0);
    tree.setMode("data/Trash/files/readonly/inner", 0555);
    tree.setMode("data/Trash/files/readonly", 0);

    TARVIK_RUN_UNPRIVILEGED(reason, describe(fixture.trash.emptyFolders()));
    EXPECT_EQ(reason, describe(Trash::EmptyingFailure{.kind = Trash::EmptyingFailure::Kind::left,
                                                      .error = EACCES,
                                                      .count = 1,
                                                      .item = "locked"}));
    EXPECT_EQ(namesIn(fixture.trashFolder + "/files"), std::vector<std::string>{"locked"});
    EXPECT_EQ(namesIn(fixture.trashFolder + "/info"), std::vector<std::string>{"locked.trashinfo"});
    EXPECT_TRUE(exists(tree.path("data/Trash/files/locked/guarded/file")));
}

// A folder on another file system than the fixture's: a tmpfs mounted in a mount namespace of
// this test process alone when it may mount, else /dev/shm.
class OtherDisk {
public:
    explicit OtherDisk(FixtureTree& tree) {
        const std::string top = tree.folder("disks/usb");
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", top.c_str(), "tmpfs", 0, "mode=0755") == 0) {
            m_mounted = top;
            m_mountRoot = tree.path("disks");
            m_top = top;
            m_work = top + "/work";
            ::mkdir(m_work.c_str(), 0755);
            return;
        }
        m_why = std::string("can't mount a tmpfs (") + std::strerror(errno) + ")";
        struct stat shm {};
        struct stat fixture {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(tree.root().c_str(), &fixture) != 0 ||
            shm.st_dev == fixture.st_dev) {
            m_why += " and /dev/shm is not another file system";
            return;
        }
        std::string pattern = "/dev/shm/tarvik-trash-test.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            m_why += " and /dev/shm is not writable";
            return;
        }
        m_mountRoot = "/dev/shm";
        m_top = "/dev/shm";
        m_work = pattern;
    }
    ~OtherDisk() {
        if (!m_mounted.empty()) {
            ::umount2(m_mounted.c_str(), MNT_DETACH);
        } else if (!m_work.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_work, ignored);
        }
    }
    OtherDisk(const OtherDisk&) = delete;
    OtherDisk& operator=(const OtherDisk&) = delete;

    bool isAvailable() const { return !m_work.empty(); }
    bool isPrivate() const { return !m_mounted.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& mountRoot() const { return m_mountRoot; }
    const std::string& top() const { return m_top; }
    const std::string& work() const { return m_work; }

private:
    std::string m_mounted;
    std::string m_mountRoot;
    std::string m_top;
    std::string m_work;
    std::string m_why;
};

TEST(Trash, AnItemOnAnotherDiskGoesToThatDisksOwnTrashWithoutBeingCopied) {
    HomeFixture fixture;
    OtherDisk disk(fixture.tree);
    if (!disk.isAvailable()) {
        GTEST_SKIP() << "no second file system to test with: " << disk.why();
    }
    const std::string item = disk.work() + "/video.mov";
    std::ofstream(item) << "frames";
    struct stat before {};
    ASSERT_EQ(::stat(item.c_str(), &before), 0);

    const Trash trash(fixture.home, fixture.data, {disk.mountRoot()});
    ASSERT_EQ(trash.trashItem(item), std::nullopt);

    const std::string diskTrash = disk.top() + "/.Trash-" + uidText();
    const std::string name = disk.work().substr(disk.top().size() + 1);
    const std::string stored = diskTrash + "/files/video.mov";
    std::error_code ignored;
    struct stat after {};
    ASSERT_EQ(::stat(stored.c_str(), &after), 0) << stored;
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_FALSE(exists(item));
    EXPECT_FALSE(exists(fixture.trashFolder)) << "nothing belongs in the home trash";
    // Paths on removable disks are stored relative to the disk's top folder.
    EXPECT_EQ(infoOf(diskTrash + "/info/video.mov.trashinfo").at("Path"), name + "/video.mov");
    struct stat trashStatus {};
    ASSERT_EQ(::lstat(diskTrash.c_str(), &trashStatus), 0);
    EXPECT_EQ(trashStatus.st_mode & 07777, 0700u);
    const auto folders = trash.folders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), diskTrash), folders.end());

    if (!disk.isPrivate()) {
        // Only our own entries: this /dev/shm trash may hold someone else's items.
        std::filesystem::remove(stored, ignored);
        std::filesystem::remove(diskTrash + "/info/video.mov.trashinfo", ignored);
        for (const std::string& folder : {diskTrash + "/files", diskTrash + "/info", diskTrash}) {
            ::rmdir(folder.c_str()); // only when nothing else is in it
        }
        return;
    }
    const auto mountPoint = trash.trashItem(disk.top());
    ASSERT_TRUE(mountPoint);
    EXPECT_EQ(mountPoint->error, EBUSY);
    EXPECT_EQ(trash.emptyFolders(), std::nullopt);
    EXPECT_TRUE(namesIn(diskTrash + "/files").empty());
    EXPECT_TRUE(namesIn(diskTrash + "/info").empty());
}

TEST(Trash, AnItemOnAnotherDiskWhoseTrashIsALinkStaysWhereItIs) {
    HomeFixture fixture;
    OtherDisk disk(fixture.tree);
    if (!disk.isPrivate()) {
        GTEST_SKIP() << "needs a file system of this test's own: " << disk.why();
    }
    const std::string elsewhere = disk.work() + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (disk.top() + "/.Trash-" + uidText()).c_str()), 0);
    const std::string item = disk.work() + "/video.mov";
    std::ofstream(item) << "frames";

    const Trash trash(fixture.home, fixture.data, {disk.mountRoot()});
    const auto refused = trash.trashItem(item);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Trash::Failure::Kind::trashFolderIsLink);
    EXPECT_EQ(refused->folder, disk.top() + "/.Trash-" + uidText());
    EXPECT_EQ(contentOf(item), "frames");
    EXPECT_TRUE(namesIn(elsewhere).empty());
    EXPECT_FALSE(exists(fixture.trashFolder)) << "never copied into the home trash";
    EXPECT_TRUE(trash.folders().empty());
}

} // namespace
} // namespace tarvik::platform
