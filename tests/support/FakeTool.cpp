#include "support/FakeTool.h"

#include "support/FixtureTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace tarvik::testing {

namespace {

// Closes and reopens the single quotes around each quote in text, so it's becomes 'it'\''s' and
// the shell takes any text literally.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("can't write " + path);
    }
}

} // namespace

FakeTool::FakeTool(std::string folder, std::string name)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_path(m_folder + "/" + m_name) {
    std::filesystem::create_directories(m_folder);
    std::filesystem::create_directories(m_path + ".d");
    writeScript();
}

void FakeTool::respond(const FakeResponse& response) {
    m_default = response;
    writeScript();
}

void FakeTool::respondTo(const std::vector<std::string>& prefix, const FakeResponse& response) {
    // Rules are tested in the order they were added, and respond always exits, so the first
    // matching rule wins.
    m_rules.push_back({prefix, response});
    writeScript();
}

void FakeTool::writeScript() const {
    const std::string data = m_path + ".d";
    std::ostringstream script;
    script << "#!/bin/sh\n"
           << "data=" << shellQuoted(data) << "\n"
           << "for argument in \"$@\"; do printf '%s\\037' \"$argument\" >> \"$data/calls\"; done\n"
           << "printf '\\036' >> \"$data/calls\"\n"
           << "env > \"$data/environment\"\n"
           << "respond() {\n"
           << "  if [ -f \"$data/ignore.$1\" ]; then trap '' TERM; fi\n"
           << "  if [ -f \"$data/sleep.$1\" ]; then sleep \"$(cat \"$data/sleep.$1\")\"; fi\n"
           << "  cat \"$data/out.$1\"\n"
           << "  cat \"$data/err.$1\" >&2\n"
           << "  exit \"$(cat \"$data/status.$1\")\"\n"
           << "}\n";

    // Old sleep and ignore files are removed first, so a replaced answer without them doesn't keep
    // the earlier delay or TERM trap.
    auto store = [&](const std::string& key, const FakeResponse& response) {
        writeFile(data + "/out." + key, response.standardOutput);
        writeFile(data + "/err." + key, response.standardError);
        writeFile(data + "/status." + key, std::to_string(response.exitStatus));
        std::remove((data + "/sleep." + key).c_str());
        std::remove((data + "/ignore." + key).c_str());
        if (response.sleepSeconds > 0) {
            writeFile(data + "/sleep." + key, std::to_string(response.sleepSeconds));
        }
        if (response.ignoreTerminate) {
            writeFile(data + "/ignore." + key, "1");
        }
    };

    for (std::size_t index = 0; index < m_rules.size(); ++index) {
        const Rule& rule = m_rules[index];
        const std::string key = std::to_string(index);
        store(key, rule.response);
        // For the prefix {"build", "x"} this writes: if [ "$#" -ge 2 ] && [ "${1}" = 'build' ] &&
        // [ "${2}" = 'x' ]; then respond 0; fi. An empty prefix matches every call.
        script << "if [ \"$#\" -ge " << rule.prefix.size() << " ]";
        for (std::size_t position = 0; position < rule.prefix.size(); ++position) {
            script << " && [ \"${" << position + 1 << "}\" = " << shellQuoted(rule.prefix[position])
                   << " ]";
        }
        script << "; then respond " << key << "; fi\n";
    }
    store("default", m_default);
    script << "respond default\n";

    // The script is written beside the tool and renamed over it, so a run starting meanwhile finds
    // the whole old or the whole new script, never a half-written one.
    const std::string temporary = m_path + ".new";
    writeFile(temporary, script.str());
    ::chmod(temporary.c_str(), 0755);
    std::filesystem::rename(temporary, m_path);
}

std::vector<std::vector<std::string>> FakeTool::calls() const {
    const std::string log = contentOf(m_path + ".d/calls");
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> current;
    std::string argument;
    // \037 ends an argument and \036 ends a call, so the bytes of a call still being logged after
    // the last \036 are left out.
    for (char c : log) {
        if (c == '\037') {
            current.push_back(argument);
            argument.clear();
        } else if (c == '\036') {
            calls.push_back(current);
            current.clear();
        } else {
            argument += c;
        }
    }
    return calls;
}

// Only the latest run's environment is there, because the script overwrites the file on each run.
std::vector<std::string> FakeTool::lastEnvironment() const {
    std::istringstream in(contentOf(m_path + ".d/environment"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace tarvik::testing
