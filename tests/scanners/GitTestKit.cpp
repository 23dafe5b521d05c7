/*
 * Builds real git repositories for tests in folders under HOME, or under /tmp when HOME is unset.
 * Every git call goes through gitIn, which adds -C and a reduced environment. Failures are
 * recorded with gtest's non-fatal checks, so set-up keeps going and the test later fails with
 * git's error in its log.
 */
#include "GitTestKit.h"

#include "model/ProcessRunner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::testing {

bool hasSystemGit() {
    return ::access(kSystemGit.c_str(), X_OK) == 0;
}

std::string homeFolder(const std::string& name) {
    const char* home = std::getenv("HOME");
    const std::string path = std::string(home != nullptr ? home : "/tmp") + "/" + name;
    std::filesystem::create_directories(path);
    char resolved[PATH_MAX];
    // realpath resolves symbolic links, so paths built from the result match resolved ones.
    EXPECT_NE(::realpath(path.c_str(), resolved), nullptr) << path;
    return resolved;
}

std::string gitIn(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-C", folder};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result =
        model::ProcessRunner::run(kSystemGit, all, std::chrono::seconds(60),
                                  {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_TERMINAL_PROMPT", "0"}}, {});
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    if (output == nullptr || output->status != 0) {
        std::string command;
        for (const std::string& argument : all) {
            command += " " + argument;
        }
        ADD_FAILURE() << "git" << command << " failed: "
                      << (output != nullptr ? output->errorOutput : "can't start git");
        return {};
    }
    return output->output;
}

void makeRepository(const std::string& folder,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(folder);
    // -b main fixes the branch name, and the local identity lets the commit succeed whatever the
    // global configuration holds.
    gitIn(folder, {"init", "-q", "-b", "main"});
    gitIn(folder, {"config", "user.name", "Tarvik Test"});
    gitIn(folder, {"config", "user.email", "test@example.com"});
    for (const auto& [name, content] : files) {
        writeText(folder + "/" + name, content);
    }
    gitIn(folder, {"add", "-A"});
    gitIn(folder, {"commit", "-q", "-m", "first"});
}

void writeText(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << path;
}

bool exists(const std::string& path) {
    // lstat, so a dangling symbolic link still counts as existing.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace tarvik::testing
