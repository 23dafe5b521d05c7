#pragma once
// A fake command-line tool: a script at a temporary path that records every call's argv (and
// environment), prints canned output, sleeps and exits with a given status.

#include <string>
#include <vector>

namespace tarvik::testing {

struct FakeResponse {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = 0;
    double sleepSeconds = 0;      // before printing
    bool ignoreTerminate = false; // trap SIGTERM (the tool must then be killed)
};

class FakeTool {
public:
    // Writes an executable script named `name` in folder (created when missing).
    FakeTool(std::string folder, std::string name);

    const std::string& path() const { return m_path; }

    // The answer when no rule matches.
    void respond(const FakeResponse& response);
    // The answer for calls whose arguments begin with prefix (first matching rule wins).
    void respondTo(const std::vector<std::string>& prefix, const FakeResponse& response);

    // The argv (without argv[0]) of every call so far, in order.
    std::vector<std::vector<std::string>> calls() const;
    // The environment ("NAME=value" lines) of the most recent call.
    std::vector<std::string> lastEnvironment() const;

private:
    void writeScript() const;

    struct Rule {
        std::vector<std::string> prefix;
        FakeResponse response;
    };
    std::string m_folder;
    std::string m_name;
    std::string m_path;
    std::vector<Rule> m_rules;
    FakeResponse m_default;
};

} // namespace tarvik::testing
