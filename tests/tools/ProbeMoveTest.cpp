// Black-box checks of `tarvik-probe move`: a scan, then one item moved to another disk.

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarvik::testing::contentOf;
using tarvik::testing::FixtureTree;

struct ProbeRun {
    int status = -1;
    std::vector<nlohmann::json> lines;
    std::string err;
};

// Runs the probe (no shell) with its output in files of the fixture.
ProbeRun runProbe(const FixtureTree& tree, const std::vector<std::string>& arguments) {
    const std::string out = tree.path("probe.out");
    const std::string err = tree.path("probe.err");
    std::vector<std::string> all{TARVIK_PROBE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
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
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = contentOf(err);
    std::istringstream lines(contentOf(out));
    for (std::string line; std::getline(lines, line);) {
        run.lines.push_back(nlohmann::json::parse(line));
    }
    return run;
}

class OtherDisk {
public:
    OtherDisk() {
        std::string pattern = "/dev/shm/tarvik-probe-move.XXXXXX";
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
    tree.file("home/code/app/node_modules/left-pad/index.js", 300'000);
    tree.fileWithContent("home/code/app/node_modules/.package-lock.json", "{}");
    const std::string item = tree.path("home/code/app/node_modules");
    OtherDisk disk;
    ASSERT_FALSE(disk.path().empty());

    const ProbeRun run = runProbe(tree, {"move", "--home", tree.path("home"), "--category",
                                         "projects", item, "--to", disk.path()});

    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.lines.size(), 2u);
    const auto& last = run.lines.back();
    EXPECT_EQ(last["outcome"], "moved");
    EXPECT_EQ(last["destination"], disk.path() + "/node_modules");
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

} // namespace
