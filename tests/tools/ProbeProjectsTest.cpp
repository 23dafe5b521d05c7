// Black-box check of the project scanner through tarvik-probe: one scan fills its four categories.

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvik::testing::Allocation;
using tarvik::testing::FixtureTree;

// Single-quotes text for the shell: each ' becomes '\'' (close, escaped quote, reopen), so it's
// turns into 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The probe's lines, by category.
std::map<std::string, nlohmann::json> scan(const std::vector<std::string>& arguments) {
    // popen runs the command through the shell, which is why every part is quoted.
    std::string command = quoted(TARVIK_PROBE) + " scan";
    for (const std::string& argument : arguments) {
        command += " " + quoted(argument);
    }
    std::map<std::string, nlohmann::json> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    // EXPECT rather than ASSERT, since this function returns a value; it gives an empty map
    // instead.
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) {
        return lines;
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // pclose gives the shell's wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        const auto json = nlohmann::json::parse(line);
        // A later line with the same category replaces an earlier one.
        lines[json["category"].get<std::string>()] = json;
    }
    return lines;
}

TEST(ProbeScanProjects, OneCategoryGivesAllFourOfTheProjectScanner) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/web/package.json");
    tree.fileWithContent("home/web/node_modules/x.js", "x");
    // A sparse 250,000,000-byte file is large by size while taking little disk space.
    tree.file("home/Movies/film.mkv", 250'000'000, Allocation::sparse);
    const std::string copy(1'000'000, 'c');
    // Two identical 1,000,000-byte files form the duplicate group, whose two copies are counted
    // below.
    tree.fileWithContent("home/a.bin", copy);
    tree.fileWithContent("home/Documents/b.bin", copy);

    // Whether the scan asks for projects or duplicates, all four categories come out.
    for (const char* category : {"projects", "duplicates"}) {
        const auto lines = scan({"--home", home, "--category", category});
        ASSERT_EQ(lines.size(), 4U) << category;
        const auto& projects = lines.at("projects")["items"];
        ASSERT_EQ(projects.size(), 1U);
        EXPECT_EQ(projects[0]["id"], tree.path("home/web/node_modules"));
        EXPECT_EQ(projects[0]["badge"], "node_modules");
        EXPECT_EQ(projects[0]["safety"], "safe");
        const auto& large = lines.at("largeFiles")["items"];
        ASSERT_EQ(large.size(), 1U);
        EXPECT_EQ(large[0]["title"], "film.mkv");
        EXPECT_EQ(large[0]["safety"], "risky");
        EXPECT_EQ(lines.at("duplicates")["items"].size(), 2U);
        EXPECT_TRUE(lines.at("worktrees")["items"].empty());
    }
}

} // namespace
