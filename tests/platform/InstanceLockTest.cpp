// The instance lock of a settings folder, the socket address of its holder, and the check of who
// connects there.

#include "platform/InstanceLock.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using State = InstanceLock::State;

// A socket file at path with nothing listening, as a killed holder leaves it; -1 for the
// bound socket unless kept, then the listening descriptor.
int socketAt(const std::string& path, bool isListening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most sun_path's size minus one bytes are copied, so the path
    // stays terminated; a longer path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A failure to create or bind counts as a test failure and gives -1. The descriptor check
    // comes after the copy, which only touches the local address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "can't make a socket at " << path;
        return -1;
    }
    // When a listener is wanted, the socket listens with a backlog of 4 and the descriptor is
    // returned. Otherwise, or if listen fails, it is closed and the socket file stays behind with
    // nobody listening.
    if (isListening && ::listen(fd, 4) == 0) {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool isSocket(const std::string& path) {
    struct stat status {};
    // lstat, so a link that points at a socket does not count as one.
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    testing::FixtureTree tree;
    const std::string folder = tree.path("config/Tarvik"); // made by the lock
    std::optional<InstanceLock> first = InstanceLock::tryTake(folder);
    ASSERT_EQ(first->state(), State::held);
    // Two further attempts from the same process are both busy, so holding the lock doesn't let
    // its own process take it again.
    EXPECT_EQ(InstanceLock::tryTake(folder).state(), State::busy);
    EXPECT_EQ(InstanceLock::tryTake(folder).state(), State::busy);

    struct stat status {};
    ASSERT_EQ(::stat((folder + "/instance.lock").c_str(), &status), 0);
    // Masking with 07777 compares only the permission bits, setuid, setgid and sticky included.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // Destroying the held lock lets it go; only then does a new tryTake hold it.
    first.reset();
    EXPECT_EQ(InstanceLock::tryTake(folder).state(), State::held);
}

// One row of the unusable-lock table; name becomes the test's suffix.
struct UnusableCase {
    std::string name;
    // Puts something unusable at "<folder>/instance.lock" (or in the folder's place); returns
    // the folder to lock.
    std::string (*make)(testing::FixtureTree& tree);
};

class UnusableLock : public ::testing::TestWithParam<UnusableCase> {};

// Never busy: nobody can hold such a lock, so waiting for it would wait forever.
TEST_P(UnusableLock, IsUnavailableAndLeftAsItIs) {
    // Records whether anything sits at the lock path, and its inode and mode, so the test can show
    // the lock neither replaced nor changed it. Where the folder is a file, relative or empty,
    // wasThere may be false and only the state is checked.
    testing::FixtureTree tree;
    const std::string folder = GetParam().make(tree);
    struct stat before {};
    const bool wasThere = ::lstat((folder + "/instance.lock").c_str(), &before) == 0;

    EXPECT_EQ(InstanceLock::tryTake(folder).state(), State::unavailable);

    struct stat after {};
    if (wasThere) {
        ASSERT_EQ(::lstat((folder + "/instance.lock").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// Rows: a link to a file, a dangling link, a folder, a fifo, a plain file where the folder should
// be, a relative folder name and an empty one. The last lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnusableLock,
    ::testing::Values(
        UnusableCase{"LinkToAFile",
                     [](testing::FixtureTree& tree) {
                         tree.file("elsewhere");
                         tree.symlink(tree.path("elsewhere"), "Tarvik/instance.lock");
                         return tree.path("Tarvik");
                     }},
        UnusableCase{"DanglingLink",
                     [](testing::FixtureTree& tree) {
                         tree.symlink(tree.path("nothing"), "Tarvik/instance.lock");
                         return tree.path("Tarvik");
                     }},
        UnusableCase{"Folder",
                     [](testing::FixtureTree& tree) {
                         tree.folder("Tarvik/instance.lock");
                         return tree.path("Tarvik");
                     }},
        UnusableCase{"Fifo",
                     [](testing::FixtureTree& tree) {
                         tree.fifo("Tarvik/instance.lock");
                         return tree.path("Tarvik");
                     }},
        UnusableCase{"FileInPlaceOfTheFolder",
                     [](testing::FixtureTree& tree) { return tree.file("Tarvik"); }},
        UnusableCase{"RelativeFolder", [](testing::FixtureTree&) { return std::string("Tarvik"); }},
        UnusableCase{"NoFolder", [](testing::FixtureTree&) { return std::string(); }}),
    [](const ::testing::TestParamInfo<UnusableCase>& entry) { return entry.param.name; });

// isUsed says whether the socket should land in the tree's "run" folder rather than in the
// settings folder.
struct RuntimeCase {
    std::string name;
    // Makes the runtime folder; returns the value of XDG_RUNTIME_DIR, or nothing to unset it.
    std::optional<std::string> (*make)(testing::FixtureTree& tree);
    bool isUsed;
};

class SocketPlace : public ::testing::TestWithParam<RuntimeCase> {
protected:
    // Unsetting here keeps one case's variable from reaching later tests in the same process.
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
};

TEST_P(SocketPlace, IsTheRuntimeFolderOnlyWhenItIsThisUsersAlone) {
    testing::FixtureTree tree;
    const std::string folder = tree.folder("config/Tarvik");
    // An empty optional means the variable is unset, unlike the "Empty" row, which sets it to an
    // empty string.
    const auto runtime = GetParam().make(tree);
    if (runtime) {
        ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    const std::string path = InstanceLock::socketPath(folder);

    const auto nameOf = [](const std::string& socket) {
        // Takes the text after the last slash; with no slash, rfind gives npos and npos + 1 wraps
        // to 0, so the whole string is kept.
        return socket.substr(socket.rfind('/') + 1);
    };
    const std::string name = nameOf(path);
    EXPECT_TRUE(name.starts_with("tarvik-") && name.ends_with(".socket")) << name;
    // The part before the last slash must be the runtime folder when usable, else the settings
    // folder. For "run/" it is still tree.path("run"), so a trailing slash in the variable leaves
    // no double slash.
    EXPECT_EQ(path.substr(0, path.rfind('/')), GetParam().isUsed ? tree.path("run") : folder);
    // The name stands for the settings folder: one per folder, the same at every start.
    EXPECT_EQ(InstanceLock::socketPath(folder), path);
    // Both folders end in "Tarvik" yet their socket names differ, so the name depends on more than
    // the folder's last component.
    EXPECT_NE(nameOf(InstanceLock::socketPath(tree.folder("other/Tarvik"))), name);
}

// Creates "run" and sets its mode, which is all that differs between the private, group and others
// rows.
std::string runtimeFolder(testing::FixtureTree& tree, unsigned mode) {
    const std::string folder = tree.folder("run");
    tree.setMode("run", mode);
    return folder;
}

// The folder is used only for the two 0700 rows given as an absolute path, with or without a
// trailing slash. Unset, empty, 0710, 0704, a link to a private folder, a relative name and a
// missing folder all fall back to the settings folder.
INSTANTIATE_TEST_SUITE_P(
    Runtime, SocketPlace,
    ::testing::Values(RuntimeCase{"Private",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      return runtimeFolder(tree, 0700);
                                  },
                                  true},
                      RuntimeCase{"PrivateWithSlash",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      return runtimeFolder(tree, 0700) + "/";
                                  },
                                  true},
                      RuntimeCase{
                          "Unset",
                          [](testing::FixtureTree&) -> std::optional<std::string> { return {}; },
                          false},
                      RuntimeCase{
                          "Empty",
                          [](testing::FixtureTree&) -> std::optional<std::string> { return ""; },
                          false},
                      RuntimeCase{"GroupCanEnter",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      return runtimeFolder(tree, 0710);
                                  },
                                  false},
                      RuntimeCase{"OthersCanRead",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      return runtimeFolder(tree, 0704);
                                  },
                                  false},
                      RuntimeCase{"Link",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      runtimeFolder(tree, 0700);
                                      return tree.symlink(tree.path("run"), "link");
                                  },
                                  false},
                      RuntimeCase{"Relative",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      runtimeFolder(tree, 0700);
                                      return std::string("run");
                                  },
                                  false},
                      RuntimeCase{"Missing",
                                  [](testing::FixtureTree& tree) -> std::optional<std::string> {
                                      return tree.path("run");
                                  },
                                  false}),
    [](const ::testing::TestParamInfo<RuntimeCase>& runtime) { return runtime.param.name; });

// Only root can give the folder to uid and gid 65534. The mode stays 0700, so ownership alone must
// rule it out.
TEST(InstanceLock, OwnedByAnotherUserTheRuntimeFolderIsNotUsed) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "needs root to give the folder away";
    }
    testing::FixtureTree tree;
    const std::string folder = tree.folder("config/Tarvik");
    const std::string runtime = runtimeFolder(tree, 0700);
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string path = InstanceLock::socketPath(folder);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(path.substr(0, path.rfind('/')), folder);
}

TEST(InstanceLock, OnlyTheHolderRemovesALeftSocketAndNothingElse) {
    testing::FixtureTree tree;
    const std::string folder = tree.folder("Tarvik");
    const std::string socket = tree.path("Tarvik/left.socket");
    // The socket is bound with no listener, as a killed holder leaves it.
    socketAt(socket, false);
    ASSERT_TRUE(isSocket(socket));

    // holder takes the lock first, so waiting is busy.
    const InstanceLock holder = InstanceLock::tryTake(folder);
    const InstanceLock waiting = InstanceLock::tryTake(folder);
    ASSERT_EQ(waiting.state(), State::busy);
    // A busy lock may not remove the socket, and neither may a default-constructed one, which is
    // unavailable.
    EXPECT_FALSE(waiting.removeLeftSocket(socket));
    EXPECT_TRUE(isSocket(socket));
    EXPECT_FALSE(InstanceLock().removeLeftSocket(socket)); // unavailable
    EXPECT_TRUE(isSocket(socket));

    ASSERT_TRUE(holder.isHeld());
    EXPECT_TRUE(holder.removeLeftSocket(socket));
    EXPECT_FALSE(isSocket(socket));
    // A path where nothing is left counts as removed.
    EXPECT_TRUE(holder.removeLeftSocket(socket)); // nothing there

    // What isn't a socket is the user's: kept.
    const std::string file = tree.fileWithContent("Tarvik/not-a.socket", "mine");
    EXPECT_FALSE(holder.removeLeftSocket(file));
    EXPECT_EQ(testing::contentOf(file), "mine");
    // The link points at a fresh left socket. Removing through the link is refused and the socket
    // it points to survives, so the link is not followed.
    tree.symlink(socket, "Tarvik/link.socket");
    socketAt(socket, false);
    EXPECT_FALSE(holder.removeLeftSocket(tree.path("Tarvik/link.socket")));
    EXPECT_TRUE(isSocket(socket));
}

// Both ends of a socketpair belong to this process's user. A descriptor of -1 gives false.
TEST(InstanceLock, APeerOfAnotherUserIsTold) {
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_TRUE(isPeerThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(isPeerThisUser(-1));

    testing::FixtureTree tree;
    // The tree's root folder and, further down, the socket are opened to everyone so the
    // unprivileged side can reach and connect to it.
    tree.setMode("", 0777);
    const std::string path = tree.path("open.socket");
    const int listening = socketAt(path, true);
    ASSERT_GE(listening, 0);
    ::chmod(path.c_str(), 0777);
    // Connected as another user; the connection waits in the backlog for the accept below.
    TARVIK_RUN_UNPRIVILEGED(
        connected, ([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                       ? std::string("connected")
                       : std::string("refused: ") + std::strerror(errno);
        }()));
    ASSERT_EQ(connected, "connected");
    // The connection made by the other side waits in the backlog of 4 until this accept takes it.
    const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    // As root, the connecting side runs as another user and must be told apart. Without root, the
    // expectation is that it counts as this user.
    EXPECT_EQ(isPeerThisUser(peer), !testing::isRoot());
    ::close(peer);
    ::close(listening);
}

} // namespace
} // namespace tarvik::platform
