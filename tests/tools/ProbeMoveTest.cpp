// Black-box checks of `tarvik-probe move`: a scan, then one item moved to another disk.

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarvik::testing::contentOf;
using tarvik::testing::FixtureTree;

// Holds the probe's exit code, or -1 when it didn't exit normally (killed by a signal, as the
// killed-copy test needs); each line of standard output parsed as JSON; and standard error as raw
// text.
struct ProbeRun {
    int status = -1;
    std::vector<nlohmann::json> lines;
    std::string err;
};

// Runs the probe (no shell) with its output in files of the fixture.
ProbeRun runProbe(const FixtureTree& tree, const std::vector<std::string>& arguments) {
    // Output goes to files in the fixture and is read only after the child ends, so the parent
    // never has to read while the child writes.
    const std::string out = tree.path("probe.out");
    const std::string err = tree.path("probe.err");
    std::vector<std::string> all{TARVIK_PROBE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings of `all`, which must outlive execv; data() gives the
    // non-const char* that execv's signature takes.
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Mode 0600 is used only when the file is created; O_TRUNC empties a probe.out or
        // probe.err left by an earlier run in the same fixture.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProbeRun run;
    // A probe killed with SIGKILL, as by the fake copier below, lands here as -1, not as an exit
    // code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = contentOf(err);
    std::istringstream lines(contentOf(out));
    for (std::string line; std::getline(lines, line);) {
        // A line that isn't JSON makes parse throw, which fails the test.
        run.lines.push_back(nlohmann::json::parse(line));
    }
    return run;
}

// A temporary folder under /dev/shm, the shared-memory tmpfs, used as the other disk to move onto;
// it is removed with everything in it when the object goes.
class OtherDisk {
public:
    OtherDisk() {
        std::string pattern = "/dev/shm/tarvik-probe-move.XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place; on failure the path stays empty, which
        // each test asserts against before use.
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~OtherDisk() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(ProbeMove, MovesAFoundBuildFolderAndPrintsProgressAndTheOutcome) {
    FixtureTree tree;
    tree.fileWithContent("home/code/app/package.json", "{}");
    // Inside node_modules this 300,000-byte file plus the 2-byte .package-lock.json make the
    // 300,002 bytes the last report must give as total; package.json lies outside the item.
    tree.file("home/code/app/node_modules/left-pad/index.js", 300'000);
    tree.fileWithContent("home/code/app/node_modules/.package-lock.json", "{}");
    const std::string item = tree.path("home/code/app/node_modules");
    OtherDisk disk;
    ASSERT_FALSE(disk.path().empty());
    // Left by a move killed during its roll back: its copy goes, what it took back is kept.
    const std::string left = disk.path() + "/Tarvik unfinished move 0000C0DE";
    std::filesystem::create_directories(left + "/back 0");
    std::filesystem::create_directories(left + "/copies/part2");
    {
        std::ofstream(left + "/back 0/doc.txt") << "saved meanwhile";
        // This 500,000-byte copy is the leftover the move must free, so leftoversFreed is at least
        // 500,000.
        std::ofstream(left + "/copies/part2/big.bin") << std::string(500'000, 'x');
    }

    const ProbeRun run = runProbe(tree, {"move", "--home", tree.path("home"), "--category",
                                         "projects", item, "--to", disk.path()});

    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.lines.size(), 2u);
    const auto& last = run.lines.back();
    EXPECT_EQ(last["outcome"], "moved");
    EXPECT_EQ(last["destination"], disk.path() + "/node_modules");
    // value() gives -1 when the field is absent, so a missing field fails the check instead of
    // throwing.
    EXPECT_GE(last.value("leftoversFreed", -1), 500'000) << last;
    // The kept folder keeps the unfinished move's suffix (0000C0DE), and its content is checked to
    // be the same.
    const std::string kept = disk.path() + "/Tarvik kept from a move 0000C0DE";
    EXPECT_EQ(last.value("leftoversKept", nlohmann::json()), nlohmann::json::array({kept}));
    EXPECT_EQ(contentOf(kept + "/back 0/doc.txt"), "saved meanwhile");
    // The line before the outcome is the last progress report, where a finished copy has copied
    // equal to total.
    const auto& report = run.lines[run.lines.size() - 2];
    EXPECT_EQ(report["copied"], report["total"]);
    EXPECT_EQ(report["total"], 300'002);
    EXPECT_FALSE(std::filesystem::exists(item));
    EXPECT_EQ(std::filesystem::file_size(disk.path() + "/node_modules/left-pad/index.js"),
              300'000u);
}

TEST(ProbeMove, ARefusalIsTheOutcomeAndAnUnknownItemIsAnError) {
    FixtureTree tree;
    tree.fileWithContent("home/code/app/package.json", "{}");
    tree.file("home/code/app/node_modules/index.js", 1000);
    const std::string item = tree.path("home/code/app/node_modules");

    // A folder inside the fixture is on the fixture's own filesystem, which the probe refuses with
    // status 1 and one reason line.
    const ProbeRun sameDisk = runProbe(tree, {"move", "--home", tree.path("home"), "--category",
                                              "projects", item, "--to", tree.folder("elsewhere")});
    EXPECT_EQ(sameDisk.status, 1) << sameDisk.err;
    ASSERT_EQ(sameDisk.lines.size(), 1u);
    EXPECT_EQ(sameDisk.lines[0]["reason"],
              "That folder is on the same disk, so moving there frees no space. Choose another "
              "disk.");

    const ProbeRun unknown = runProbe(tree, {"move", "--home", tree.path("home"), "--category",
                                             "projects", tree.path("nothing"), "--to", "/dev/shm"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.lines.empty());
    EXPECT_NE(unknown.err.find("found no item"), std::string::npos);
}

// A move killed while it copies a folder named like what a roll back takes back ("back up")
// leaves only its own copy: the next move into that folder removes it and keeps nothing.
TEST(ProbeMove, AKilledCopyOfAFolderNamedBackUpIsAnOrdinaryLeftover) {
    FixtureTree tree;
    tree.fileWithContent("home/Downloads/back up/notes.txt", std::string(50'000, 'b'));
    tree.fileWithContent("home/Downloads/other/notes.txt", "o");
    const std::string killingCopier = tree.fileWithContent(
        "bin/cp", "#!/bin/sh\ncp -a -T -- \"$5\" \"$6\" || exit 1\nkill -9 $PPID\n");
    ASSERT_EQ(::chmod(killingCopier.c_str(), 0755), 0);
    OtherDisk disk;
    ASSERT_FALSE(disk.path().empty());
    // Downloads are old once the scan's now is half a year ahead.
    const std::string later = std::to_string(std::time(nullptr) + std::int64_t{200} * 24 * 60 * 60);
    const auto moveArguments = [&](const std::string& name) {
        return std::vector<std::string>{"move",
                                        "--home",
                                        tree.path("home"),
                                        "--category",
                                        "oldDownloads",
                                        "--now",
                                        later,
                                        tree.path("home/Downloads/" + name),
                                        "--to",
                                        disk.path()};
    };
    std::vector<std::string> killed = moveArguments("back up");
    killed.insert(killed.end(), {"--tool", "cp=" + killingCopier});

    const ProbeRun first = runProbe(tree, killed);
    // SIGKILL ends the probe with no exit code, so runProbe reports -1.
    ASSERT_EQ(first.status, -1) << "the move wasn't killed: " << first.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
        left.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(left.size(), 1U);
    // Only the unfinished-move folder may remain on the other disk.
    ASSERT_TRUE(left[0].starts_with("Tarvik unfinished move ")) << left[0];

    const ProbeRun next = runProbe(tree, moveArguments("other"));

    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
        after.push_back(entry.path().filename().string());
    }
    // The leftover was removed outright, not renamed to a kept folder, so only the moved "other"
    // remains.
    EXPECT_EQ(after, std::vector<std::string>{"other"});
    ASSERT_FALSE(next.lines.empty());
    const auto& outcome = next.lines.back();
    EXPECT_GE(outcome.value("leftoversFreed", -1), 50'000) << outcome;
    EXPECT_EQ(outcome.value("leftoversKept", nlohmann::json()), nlohmann::json::array());
    // The killed move never reached removal, so the source keeps its 50,000 bytes.
    EXPECT_EQ(contentOf(tree.path("home/Downloads/back up/notes.txt")), std::string(50'000, 'b'));
}

} // namespace
