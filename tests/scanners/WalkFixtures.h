#pragma once
// Helpers for the tests of the walk of the scan folders: scan contexts over a fixture home and
// real git repositories made with the installed git.

#include "model/ScanContext.h"
#include "model/ScanProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvik::testing {

// Single-quoted for /bin/sh.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs git in folder with arguments (already split), quietly, without the machine's system
// configuration. Fails the test when git exits with a status other than 0.
inline void git(const std::string& folder, const std::vector<std::string>& arguments) {
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    std::string command = "git -C " + shellQuoted(folder) +
                          " -c user.name=Tester -c user.email=tester@example.com"
                          " -c init.defaultBranch=main -c commit.gpgsign=false";
    for (const std::string& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    command += " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A repository at folder with everything in it committed.
inline void commitAll(const std::string& folder) {
    git(folder, {"init", "-q"});
    git(folder, {"add", "-A"});
    git(folder, {"commit", "-q", "--allow-empty", "-m", "initial"});
}

// A sparse file of length bytes whose first written bytes are stored: it occupies far less than
// its length.
inline std::string partlyWritten(const std::string& path, std::int64_t length,
                                 std::size_t written) {
    const std::string content(written, 'w');
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
        EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
        std::fclose(file);
    }
    EXPECT_EQ(::truncate(path.c_str(), length), 0) << path;
    return path;
}

inline model::ScanContext scanContext(const std::string& home,
                                      std::vector<std::string> roots = {}) {
    model::ScanContext context;
    context.home = home;
    context.roots = roots.empty() ? std::vector<std::string>{home} : std::move(roots);
    context.progress = std::make_shared<model::ScanProgress>();
    context.now = std::chrono::system_clock::now();
    return context;
}

} // namespace tarvik::testing
