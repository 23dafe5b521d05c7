#pragma once
// Real git repositories for tests: folders in the test's own home, git run for the set-up with
// the system configuration switched off and a local identity.

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::testing {

inline const std::string kSystemGit = "/usr/bin/git";

bool hasSystemGit();

// A fresh real folder below the test's home folder.
std::string homeFolder(const std::string& name);

// Runs the system git in folder for a fixture; a failure fails the test and returns "".
std::string gitIn(const std::string& folder, const std::vector<std::string>& arguments);

// git init -b main, a local identity, and one commit of the given files (name, content).
void makeRepository(const std::string& folder,
                    const std::vector<std::pair<std::string, std::string>>& files);

void writeText(const std::string& path, const std::string& content);
bool exists(const std::string& path);

} // namespace tarvik::testing
