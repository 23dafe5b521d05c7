// Black-box checks of tarvik-probe: the program is run as a separate process on fixture trees.

#include "model/AppLanguage.h"
#include "model/Translations.h"
#include "platform/Home.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"
#include "services/AIPrompt.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarvik::testing::FixtureTree;

// Exit code, or -1 when the probe didn't exit normally, plus the raw standard output and standard
// error.
struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

// One read of up to 4,096 bytes; at end of file or on an error nothing is added, which runProbe
// takes as the end of that pipe.
void drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs the probe with arguments (no shell) and collects its output and exit status.
ProbeRun runProbe(const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps all four pipe ends from reaching the probe; dup2 makes copies without the
    // flag, so only the probe's descriptors 1 and 2 survive execv.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        return {};
    }
    std::vector<std::string> all{TARVIK_PROBE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // After execv fails the child exits with 127; the parent closes the write ends so that end of
    // file can arrive once the probe ends.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProbeRun run;
    // Both pipes are read together, so the probe can't block on a full error pipe while the parent
    // waits on standard output.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // A timeout of -1 waits without limit; a poll error ends the loop, leaving what was read so
    // far.
    while (open > 0 && ::poll(fds, 2, -1) >= 0) {
        for (int index = 0; index < 2; ++index) {
            // POLLHUP counts too, since a pipe whose writer closed may signal only a hangup; the
            // read then returns 0.
            if (fds[index].fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP)) != 0) {
                const std::size_t before = index == 0 ? run.out.size() : run.err.size();
                drain(fds[index].fd, index == 0 ? run.out : run.err);
                // Nothing read means end of file or an error: the pipe is closed and its fd set to
                // -1, which poll skips.
                if ((index == 0 ? run.out.size() : run.err.size()) == before) {
                    ::close(fds[index].fd);
                    fds[index].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A probe ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::int64_t allocatedOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_blocks * 512;
}

TEST(ProbeMeasure, PrintsTheMeasurementAsOneJsonLine) {
    FixtureTree tree;
    tree.file("a/one", 100'000);
    tree.file("a/b/two", 5'000);
    // The hard link shares a/one's blocks, so it is left out of the allocated sum below, while the
    // symlink is included.
    tree.hardLink("a/one", "a/b/again");
    tree.symlink("../one", "a/b/link");
    std::int64_t allocated = 0;
    for (const char* entry : {"", "a", "a/one", "a/b", "a/b/two", "a/b/link"}) {
        allocated += allocatedOf(tree.path(entry));
    }
    const ProbeRun run = runProbe({"measure", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    // size is 100,000 + 5,000 = 105,000; allocated must equal the sum of the root, both folders,
    // both files and the symlink.
    EXPECT_EQ(run.out, "{\"files\":3,\"size\":105000,\"allocated\":" + std::to_string(allocated) +
                           ",\"unreadable\":0,\"readable\":true}\n");
}

TEST(ProbeMeasure, MissingPathIsUnreadable) {
    FixtureTree tree;
    // A missing path is no error: status 0, one unreadable entry and readable false.
    const ProbeRun run = runProbe({"measure", tree.path("missing")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"files\":0,\"size\":0,\"allocated\":0,\"unreadable\":1,\"readable\":false}\n");
}

TEST(ProbeFingerprint, PrintsTheSevenFields) {
    FixtureTree tree;
    tree.folder("empty");
    const ProbeRun empty = runProbe({"fingerprint", tree.path("empty")});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out,
              "{\"files\":0,\"bytes\":0,\"unreadable\":0,\"latestChange\":0,\"layout\":0,"
              "\"stamps\":0,\"statusStamps\":0}\n");

    tree.fileWithContent("full/file", "12345");
    // Seconds 1,700,000,000 and 5 nanoseconds give latestChange 1,700,000,000 × 1,000,000,000 + 5
    // = 1,700,000,000,000,000,005.
    tree.setModified("full/file", 1'700'000'000, 5);
    // git is given as /bin/true, a tool that only succeeds.
    const ProbeRun full = runProbe({"fingerprint", tree.path("full"), "--tool", "git=/bin/true"});
    EXPECT_EQ(full.status, 0) << full.err;
    const auto json = nlohmann::json::parse(full.out);
    EXPECT_EQ(json["files"], 1);
    EXPECT_EQ(json["bytes"], 5);
    EXPECT_EQ(json["latestChange"], 1'700'000'000'000'000'005);
}

TEST(ProbeScan, PrintsOneCategoryObjectPerLine) {
    FixtureTree tree;
    tree.folder("home/Library/Caches");
    const ProbeRun run =
        runProbe({"scan", "--home", tree.path("home"), "--now", "1700000000", "--full-disk-access",
                  "yes", "--path", "temporary-roots=" + tree.folder("tmp"), "--tool",
                  "docker=" + tree.path("no-docker")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    // Every line, whatever its category, must have a category, an items array and a notes array.
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        EXPECT_TRUE(json.contains("category")) << line;
        EXPECT_TRUE(json["items"].is_array()) << line;
        EXPECT_TRUE(json["notes"].is_array()) << line;
    }
}

// Parses each line of output as JSON; a line that isn't JSON makes parse throw.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

TEST(ProbeRemove, MovesAnItemToTheHomesTrashAndRefusesOneThatChangedSinceTheScan) {
    FixtureTree tree;
    // realpath with nullptr returns a buffer from malloc, hence free; the resolved home makes the
    // expected ids and trash paths match the probe's.
    char* resolved = ::realpath(tree.folder("home").c_str(), nullptr);
    const std::string home = resolved;
    std::free(resolved);
    const std::string kept = tree.file("home/Downloads/setup.dmg", 3'000'000);
    const std::string growing = tree.file("home/Downloads/growing.dmg", 3'000'000);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    // One file keeps growing while the probe scans and removes.
    std::atomic<bool> done = false;
    // Appends one byte about every 200 microseconds, so growing.dmg's size differs between the
    // probe's scan and its removal.
    std::thread writer([&] {
        const int fd = ::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        while (!done) {
            EXPECT_EQ(::write(fd, "x", 1), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(fd);
    });
    // Four ids: a file to remove, the growing file, an id no scan found, and the first file again.
    const ProbeRun run =
        runProbe({"remove", "--home", home, "--category", "installers", "--tool",
                  "docker=" + tree.path("no-docker"), home + "/Downloads/setup.dmg",
                  home + "/Downloads/growing.dmg", "no-such-id", home + "/Downloads/setup.dmg"});
    // The writer stops only after the probe has ended, so the file kept changing during the whole
    // run.
    done = true;
    writer.join();

    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = jsonLines(run.out);
    // One line per id, in the order given.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0]["id"], home + "/Downloads/setup.dmg");
    EXPECT_EQ(lines[0]["outcome"], "movedToTrash") << lines[0];
    EXPECT_TRUE(lines[0]["text"].is_null());
    EXPECT_EQ(lines[1]["outcome"], "failed");
    EXPECT_EQ(lines[1]["text"], "It changed since the scan. Scan again.");
    EXPECT_EQ(lines[2]["outcome"], "failed");
    // Asked again, the item is gone: the engine's own answer, not the first success again.
    EXPECT_EQ(lines[3]["id"], home + "/Downloads/setup.dmg");
    EXPECT_EQ(lines[3]["outcome"], "failed");
    EXPECT_EQ(lines[3]["text"], "It no longer exists.");

    struct stat status {};
    // setup.dmg has left Downloads and sits in the trash, while the refused growing.dmg stays.
    EXPECT_NE(::lstat(kept.c_str(), &status), 0);
    EXPECT_EQ(::lstat(growing.c_str(), &status), 0);
    EXPECT_EQ(::lstat((home + "/.local/share/Trash/files/setup.dmg").c_str(), &status), 0);
    const std::string info =
        tarvik::testing::contentOf(home + "/.local/share/Trash/info/setup.dmg.trashinfo");
    // The .trashinfo file records the original path on a Path= line.
    EXPECT_NE(info.find("Path=" + kept + "\n"), std::string::npos) << info;
}

// One copy of every duplicate stays, as in the window: asked for every copy, the probe leaves the
// oldest and says why; once the others went, the last one is no duplicate any more and no scan
// lists it there.
TEST(ProbeRemove, LeavesOneCopyOfEveryDuplicate) {
    FixtureTree tree;
    char* resolved = ::realpath(tree.folder("home").c_str(), nullptr);
    const std::string home = resolved;
    std::free(resolved);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    const std::string content(1'000'000, 'c');
    const std::string oldest = tree.fileWithContent("home/Documents/one.bin", content);
    const std::string second = tree.fileWithContent("home/Projects/two.bin", content);
    const std::string third = tree.fileWithContent("home/three.bin", content);
    // These modification times make one.bin the oldest copy, the one that stays.
    tree.setModified("home/Documents/one.bin", 1'600'000'000);
    tree.setModified("home/Projects/two.bin", 1'650'000'000);
    tree.setModified("home/three.bin", 1'700'000'000);
    const auto remove = [&](const std::vector<std::string>& ids) {
        std::vector<std::string> arguments{"remove", "--home", home, "--category", "duplicates"};
        arguments.insert(arguments.end(), ids.begin(), ids.end());
        return runProbe(arguments);
    };
    struct stat status {};

    // Lines follow the ids' order, so lines[1] is the oldest copy's refusal.
    ProbeRun run = remove({second, oldest, third});
    EXPECT_EQ(run.status, 0) << run.err;
    auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["outcome"], "movedToTrash") << lines[0];
    EXPECT_EQ(lines[1]["id"], oldest);
    EXPECT_EQ(lines[1]["outcome"], "failed");
    EXPECT_EQ(lines[1]["text"], "One copy always stays.");
    EXPECT_EQ(lines[2]["outcome"], "movedToTrash") << lines[2];
    EXPECT_EQ(::lstat(oldest.c_str(), &status), 0);
    EXPECT_NE(::lstat(second.c_str(), &status), 0);
    EXPECT_NE(::lstat(third.c_str(), &status), 0);

    // With the other copies gone, one.bin is no longer a duplicate, so the scan has no such id and
    // the file stays.
    run = remove({oldest});
    EXPECT_EQ(run.status, 0) << run.err;
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["outcome"], "failed");
    EXPECT_EQ(lines[0]["text"], "The scan found no item with this id.");
    EXPECT_EQ(::lstat(oldest.c_str(), &status), 0);
}

TEST(ProbeCheck, TimesTheRemovalChecksOfOnePath) {
    FixtureTree tree;
    tree.file("home/folder/a", 10);
    const ProbeRun run = runProbe({"check", "--home", tree.path("home"), tree.path("home/folder")});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_TRUE(lines[0]["problem"].is_null()) << lines[0];
    // problem is null when nothing stops the removal; checkSeconds holds the time the checks took.
    EXPECT_TRUE(lines[0]["checkSeconds"].is_number());
}

TEST(ProbeScan, FullDiskAccessFollowsTheHomesFileTestUnlessTheFlagSaysOtherwise) {
    FixtureTree tree;
    tree.folder("home/Library/Application Support/MobileSync/Backup");
    // A privacy database that exists but refuses to open: no Full Disk Access. Run as a user the
    // file's mode holds back, since root opens it all the same.
    const std::string database =
        tree.fileWithContent("home/Library/Application Support/com.apple.TCC/TCC.db", "db");
    ::chmod(database.c_str(), 0);
    // Returns the devices line's notes as JSON text, or the status and output when the run didn't
    // give exactly one line, so a mismatch shows why.
    const auto devicesNotes = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"scan", "--home", tree.path("home"), "--category",
                                              "devices"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProbeRun run = runProbe(arguments);
        const auto lines = jsonLines(run.out);
        if (run.status != 0 || lines.size() != 1) {
            return "status " + std::to_string(run.status) + ": " + run.out + run.err;
        }
        return lines[0]["notes"].dump();
    };
    const std::string withoutAccess =
        R"(["Device backups can be listed only with Full Disk Access."])";
    // As root the macro runs the lambda in a child with uid/gid 65534, and skips the test when it
    // can't drop rights.
    TARVIK_RUN_UNPRIVILEGED(refused, devicesNotes({}));
    EXPECT_EQ(refused, withoutAccess);
    TARVIK_RUN_UNPRIVILEGED(granted, devicesNotes({"--full-disk-access", "yes"}));
    EXPECT_EQ(granted, "[]");
    // An explicit "no" wins whatever the file allows, so this runs with the test's own rights.
    EXPECT_EQ(devicesNotes({"--full-disk-access", "no"}), withoutAccess);
    ::unlink(database.c_str());
    // Without the database the file test finds nothing refused, so there is no note.
    EXPECT_EQ(devicesNotes({}), "[]");
}

TEST(ProbeScan, ReadsTheDownloadsAndDesktopTheHomesUserDirsNames) {
    FixtureTree tree;
    tree.fileWithContent(
        "home/.config/user-dirs.dirs",
        "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    for (const char* file : {"home/Téléchargements/facture.pdf", "home/Téléchargements/outil.deb",
                             "home/Téléchargements/Éditeur.AppImage", "home/Bureau/outil.rpm"}) {
        tree.file(file, 4096);
        // Modified at 1,600,000,000 and scanned with now at 1,640,000,000: 40,000,000 seconds,
        // about 463 days, shown as "added 1 year ago".
        tree.setModified(file, 1'600'000'000, 0);
    }
    // The home's own configuration folder counts when the environment names none.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DOWNLOAD_DIR");
    ::unsetenv("XDG_DESKTOP_DIR");
    // The Downloads and Desktop names come only from user-dirs.dirs, with $HOME meaning the given
    // home.
    const ProbeRun run = runProbe({"scan", "--home", tree.path("home"), "--now", "1640000000",
                                   "--category", "installers", "--category", "oldDownloads"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& line : jsonLines(run.out)) {
        for (const auto& item : line["items"]) {
            rows[line["category"].get<std::string>()].push_back(
                item["title"].get<std::string>() + " | " + item["detail"].get<std::string>());
        }
    }
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rows["oldDownloads"], Rows{"facture.pdf | ~/Téléchargements · added 1 year ago"});
    auto installers = rows["installers"];
    // std::string compares bytes as unsigned char, so the UTF-8 É (0xC3) sorts after 'o' (0x6F)
    // and Éditeur comes last.
    std::sort(installers.begin(), installers.end());
    EXPECT_EQ(installers, (Rows{"outil.deb | ~/Téléchargements · added 1 year ago",
                                "outil.rpm | ~/Bureau · added 1 year ago",
                                "Éditeur.AppImage | ~/Téléchargements · added 1 year ago"}));
}

TEST(ProbeScan, StopAfterEndsWithTheCategoriesThatReturned) {
    FixtureTree tree;
    tree.folder("home");
    tarvik::testing::FakeTool docker(tree.path("bin"), "docker");
    tarvik::testing::FakeResponse silent;
    // The fake docker sleeps 300 seconds, far past any stop time given.
    silent.sleepSeconds = 300;
    docker.respond(silent);
    const auto scan = [&](const std::string& dockerPath, const std::string& seconds) {
        return runProbe({"scan", "--home", tree.path("home"), "--tool", "docker=" + dockerPath,
                         "--category", "docker", "--category", "trash", "--stop-after", seconds});
    };

    // Finished before the time: nothing was stopped.
    ProbeRun run = scan(tree.path("no-docker"), "60");
    EXPECT_EQ(run.status, 0) << run.err;
    auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[2], nlohmann::json::parse(
                            R"({"stopped":false,"returned":["docker","trash"],"missing":[]})"));

    // docker doesn't answer: the stop ends it and both scanners still return, long before
    // docker's 300 seconds however busy the machine.
    const auto start = std::chrono::steady_clock::now();
    run = scan(docker.path(), "0.5");
    // 120 seconds is a generous bound that still proves the probe didn't wait for docker's 300.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    EXPECT_EQ(run.status, 0) << run.err;
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["category"], "docker");
    EXPECT_EQ(lines[1]["category"], "trash");
    EXPECT_EQ(lines[2], nlohmann::json::parse(
                            R"({"stopped":true,"returned":["docker","trash"],"missing":[]})"));
}

// Arguments the probe must refuse, and a piece of text its error message must contain.
struct RefusedCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Found by googletest through argument lookup, it names a failing case by its command line.
void PrintTo(const RefusedCase& refused, std::ostream* out) {
    *out << "tarvik-probe";
    for (const auto& argument : refused.arguments) {
        *out << ' ' << argument;
    }
}

class ProbeRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Each refusal exits with status 2, prints nothing on standard output and gives the message on
// standard error.
TEST_P(ProbeRefuses, WithUsageAndStatusTwo) {
    const ProbeRun run = runProbe(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProbeRefuses,
    ::testing::Values(
        RefusedCase{{}, "usage:"}, RefusedCase{{"explode"}, "unknown command"},
        RefusedCase{{"measure"}, "one PATH"}, RefusedCase{{"measure", "/a", "/b"}, "one PATH"},
        RefusedCase{{"measure", "/", "--home", "/"}, "scan and storage only"},
        RefusedCase{{"storage"}, "needs --home"},
        RefusedCase{{"storage", "--home", "/", "--root", "/"}, "scan only"},
        RefusedCase{{"storage", "--home", "/", "extra"}, "no operands"},
        RefusedCase{{"measure", "/", "--tool", "git"}, "NAME=/ABSOLUTE/PATH"},
        RefusedCase{{"measure", "/", "--path", "x=relative"}, "NAME=/ABSOLUTE/PATH"},
        RefusedCase{{"scan"}, "needs --home"},
        RefusedCase{{"scan", "--home", "/", "--now", "soon"}, "--now"},
        RefusedCase{{"scan", "--home", "/", "--now", "99999999999999"}, "--now"},
        RefusedCase{{"scan", "--home", "/", "--category", "junk"}, "unknown category"},
        RefusedCase{{"scan", "--home", "/", "--full-disk-access", "maybe"}, "yes or no"},
        RefusedCase{{"scan", "--home", "/", "--stop-after", "-1"}, "--stop-after"},
        RefusedCase{{"scan", "--home", "/", "--stop-after", "soon"}, "--stop-after"},
        RefusedCase{{"measure", "/", "--stop-after", "1"}, "scan only"},
        RefusedCase{{"scan", "--home", "/nowhere/at/all"}, "home folder"},
        RefusedCase{{"ask", "--home", "/"}, "one ITEM_ID"},
        RefusedCase{{"ask", "id"}, "needs --home"},
        RefusedCase{{"remove", "some-id"}, "needs --home"},
        RefusedCase{{"remove", "--home", "/"}, "at least one item"},
        RefusedCase{{"remove", "--home", "/", "--stop-after", "1", "x"}, "scan only"},
        RefusedCase{{"check"}, "one PATH"},
        RefusedCase{{"check", "--root", "/", "/"}, "scan only"}));

} // namespace

TEST(ProbeAsk, PrintsTheQuestionAboutOneFoundItem) {
    FixtureTree tree;
    const std::string cache = tree.folder("home/.npm/_cacache");
    tree.file("home/.npm/_cacache/blob", 2'000'000);
    const std::vector<std::string> options = {
        "--home", tree.path("home"), "--category", "packageCaches", "--tool", "docker=/nowhere"};

    std::vector<std::string> arguments = {"ask"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The cache folder's path is the item's id.
    arguments.push_back(cache);
    ProbeRun run = runProbe(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["id"], cache);
    EXPECT_EQ(json["category"], "packageCaches");
    const std::string question = json["question"];
    EXPECT_NE(question.find("\nItem: npm cache\n"), std::string::npos) << question;
    EXPECT_NE(question.find("\nLargest contents:\n- blob \u2014 "), std::string::npos) << question;

    // An id under the home that no scan found gives status 1 and "no item" on standard error.
    arguments.back() = tree.path("home/.npm/missing");
    run = runProbe(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("no item"), std::string::npos) << run.err;
}

// The question's last line for an interface and a person's language, as the application and
// the probe make it for the same environment (the stored choice and the locale variables).
TEST(ProbeAsk, TheLastLineIsTheApplicationsForTheSameEnvironment) {
    FixtureTree tree;
    const std::string cache = tree.folder("home/.npm/_cacache");
    tree.file("home/.npm/_cacache/blob", 2'000'000);
    struct Case {
        std::optional<std::string> choice; // the interface language chosen in About
        const char* lang;                  // the person's language
        const char* expected;
    };
    const Case cases[] = {
        {"en", "en_US.UTF-8", "Answer in English."},
        {"en", "fr_FR.UTF-8", "Answer in French."},
        {std::nullopt, "fr_FR.UTF-8", "R\u00e9ponds en fran\u00e7ais."},
        {"de", "sv_SE.UTF-8", "Answer in Swedish."},
    };
    // The stored choice is written under the test process's home, which the probe child shares, so
    // both read the same choice.
    tarvik::platform::JsonFileUserDefaults defaults(
        tarvik::platform::JsonFileUserDefaults::standardPath(tarvik::platform::homeDirectory()));
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    for (const Case& test : cases) {
        // Stores the case's interface language; nullopt stores no choice, leaving the locale to
        // decide.
        ASSERT_TRUE(tarvik::model::AppLanguage::choose(defaults, test.choice));
        ::setenv("LANG", test.lang, 1);
        const ProbeRun run = runProbe({"ask", "--home", tree.path("home"), "--category",
                                       "packageCaches", "--tool", "docker=/nowhere", cache});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string question = nlohmann::json::parse(run.out)["question"];
        // The last line is what follows the final newline.
        const std::string probeLine = question.substr(question.rfind('\n') + 1);

        // What the application does at start and when it copies the question.
        const auto launch = tarvik::model::AppLanguage::standardChoice();
        tarvik::model::Translations::install(tarvik::model::AppLanguage::interfaceLanguage(
            launch, tarvik::platform::SystemInfo::preferredLanguages()));
        const std::string appLine = tarvik::services::AIPrompt::answerLanguageLine(
            tarvik::services::AIPrompt::currentEnvironment(launch));
        // Back to English, so later cases and tests start from the same translations.
        tarvik::model::Translations::install("en");

        EXPECT_EQ(probeLine, appLine) << test.lang;
        // With "en" chosen and a French locale the line is in English and names French; with no
        // choice it is in French.
        EXPECT_EQ(appLine, test.expected) << test.lang;
    }
}

// The personal data a leftover holds is listed in the interface language's way: Japanese and
// Chinese put "、" between the kinds, not ", ".
TEST(ProbeAsk, ALeftoversListOfPersonalDataTakesTheLanguagesMark) {
    FixtureTree tree;
    const std::string profile = "home/Library/Application Support/com.example.browser/Default/";
    for (const char* name : {"Bookmarks", "History", "Login Data"}) {
        tree.file(profile + name, 10);
    }
    // 100 days ahead, passed as --now in seconds since the epoch.
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(24 * 100);
    const std::string now = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(later.time_since_epoch()).count());
    struct Case {
        const char* lang;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8",
         {"\u30D6\u30C3\u30AF\u30DE\u30FC\u30AF", "\u95B2\u89A7\u5C65\u6B74",
          "\u4FDD\u5B58\u3055\u308C\u305F\u30D1\u30B9\u30EF\u30FC\u30C9"}},
        {"zh_CN.UTF-8",
         {"\u4E66\u7B7E", "\u6D4F\u89C8\u5386\u53F2\u8BB0\u5F55",
          "\u5B58\u50A8\u7684\u5BC6\u7801"}},
    };
    tarvik::platform::JsonFileUserDefaults defaults(
        tarvik::platform::JsonFileUserDefaults::standardPath(tarvik::platform::homeDirectory()));
    // No stored choice, so LANG alone sets the interface language.
    ASSERT_TRUE(tarvik::model::AppLanguage::choose(defaults, std::nullopt));
    // LANG is saved here and restored at the end, since setenv changes it for the rest of the
    // tests.
    const char* const before = std::getenv("LANG");
    const std::string savedLang = before ? before : "";
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lang);
        ::setenv("LANG", test.lang, 1);
        const ProbeRun run =
            runProbe({"ask", "--home", tree.path("home"), "--now", now, "--category", "leftovers",
                      "--tool", "docker=/nowhere", "leftovers:com.example.browser"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string question = nlohmann::json::parse(run.out)["question"];
        // The kinds, in the order the list has them, with only "、" between them.
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (const std::string& kind : test.kinds) {
            const auto at = question.find(kind);
            ASSERT_NE(at, std::string::npos) << kind << "\n" << question;
            found.emplace_back(at, kind.size());
        }
        // Sorting by position checks the kinds in the order the question lists them, whatever the
        // case's order.
        std::sort(found.begin(), found.end());
        for (std::size_t index = 1; index < found.size(); ++index) {
            const std::size_t end = found[index - 1].first + found[index - 1].second;
            // Between the end of one kind and the start of the next there must be exactly "、" and
            // nothing else.
            EXPECT_EQ(question.substr(end, found[index].first - end), "\u3001") << question;
        }
    }
    if (before) {
        ::setenv("LANG", savedLang.c_str(), 1);
    } else {
        ::unsetenv("LANG");
    }
}

TEST(ProbeNewest, PrintsTheNewestChangeInSeconds) {
    FixtureTree tree;
    tree.folder("empty");
    tree.setModified("empty", 1'234'567'890);
    tree.folder("old");
    // A modification time of -100, before the epoch, gives newest null.
    tree.setModified("old", -100);
    ProbeRun run = runProbe({"newest", tree.path("empty")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"newest\":1234567890}\n");

    run = runProbe({"newest", tree.path("old")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"newest\":null}\n");

    // A path that can't be walked answers the current time.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    run = runProbe({"newest", tree.path("missing")});
    const auto json = nlohmann::json::parse(run.out);
    // A missing path answers the current time, so the value is at least the time read before the
    // run.
    EXPECT_GE(json["newest"].get<std::int64_t>(), before);
}
