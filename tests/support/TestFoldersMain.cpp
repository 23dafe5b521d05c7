// The main of the test programs, which ctest runs one suite to a process: every test still gets
// its own empty HOME, XDG folders and TMPDIR and the environment its suite started with, as
// run-isolated gives a process, so a suite in one process sees what its tests saw one process
// each. The folders keep their paths from test to test (code under test may keep the home it read
// first for the life of the process) and are emptied between tests; a failed test's folders are
// kept (and named).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kFolders[] = {"home", "config", "data", "cache", "tmp"};

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "test folders: can't make %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::abort();
    }
    // The umask may have taken bits that a fixture's unprivileged user needs.
    ::chmod(path.c_str(), 0755);
}

// Gives the owner every right in the tree, so that a test's unreadable folders can be removed.
void makeRemovable(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    ::chmod(path.c_str(), status.st_mode | S_IRWXU);
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            makeRemovable(path + "/" + name);
        }
    }
    ::closedir(folder);
}

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return variables;
}

class TestFolders final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override {
        // Taken after the suite's own set-up, which its tests may rely on.
        if (m_suite != info.test_suite_name()) {
            m_suite = info.test_suite_name();
            m_startEnvironment = currentEnvironment();
        }
        if (m_base.empty()) {
            const char* parent = std::getenv("TARVIK_TEST_ROOT");
            std::string pattern =
                std::string(parent != nullptr ? parent : "/tmp") + "/tarvik-test.XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::fprintf(stderr, "test folders: can't make %s: %s\n", pattern.c_str(),
                             std::strerror(errno));
                std::abort();
            }
            m_base = pattern;
        }
        makeFolder(m_base);
        for (const char* name : kFolders) {
            makeFolder(m_base + "/" + name);
        }
        ::setenv("HOME", (m_base + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_base + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_base + "/cache").c_str(), 1);
        ::setenv("TMPDIR", (m_base + "/tmp").c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        restoreEnvironment();
        if (info.result()->Failed()) {
            // Moved aside under the test's name, so that the next test starts with empty folders.
            std::string name = std::string(info.test_suite_name()) + "." + info.name();
            for (char& character : name) {
                if (character == '/') {
                    character = '_';
                }
            }
            std::string kept = m_base + "." + name;
            if (::rename(m_base.c_str(), kept.c_str()) != 0) {
                kept = m_base;
                emptyBase();
            }
            std::fprintf(stderr, "test folders of %s.%s kept in %s\n", info.test_suite_name(),
                         info.name(), kept.c_str());
            return;
        }
        emptyBase();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (!m_base.empty()) {
            emptyBase();
            ::rmdir(m_base.c_str());
        }
    }

private:
    // Takes back what a test set, added or removed in the environment.
    void restoreEnvironment() const {
        for (const auto& [name, value] : currentEnvironment()) {
            if (m_startEnvironment.find(name) == m_startEnvironment.end()) {
                ::unsetenv(name.c_str());
            }
        }
        for (const auto& [name, value] : m_startEnvironment) {
            const char* now = std::getenv(name.c_str());
            if (now == nullptr || value != now) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }

    // Removes what is in the folders but not the base itself, whose name stays this process's.
    void emptyBase() const {
        makeRemovable(m_base);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_base, error)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    std::string m_base;
    std::string m_suite;
    std::map<std::string, std::string> m_startEnvironment;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestFolders);
    return RUN_ALL_TESTS();
}
