// The main of the test programs that run a whole suite in one process: every test still gets its
// own HOME, XDG folders and TMPDIR, as run-isolated gives a process, so a suite in one process
// sees what its tests saw one process each. The folders are removed when the test passes and kept
// (and named) when it fails.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace {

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

class TestFolders final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        const char* parent = std::getenv("TARVIK_TEST_ROOT");
        std::string pattern =
            std::string(parent != nullptr ? parent : "/tmp") + "/tarvik-test.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "test folders: can't make %s: %s\n", pattern.c_str(),
                         std::strerror(errno));
            std::abort();
        }
        m_base = pattern;
        makeFolder(m_base);
        for (const char* name : {"home", "config", "data", "cache", "tmp"}) {
            makeFolder(m_base + "/" + name);
        }
        ::setenv("HOME", (m_base + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_base + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_base + "/cache").c_str(), 1);
        ::setenv("TMPDIR", (m_base + "/tmp").c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (info.result()->Failed()) {
            std::fprintf(stderr, "test folders of %s.%s kept in %s\n", info.test_suite_name(),
                         info.name(), m_base.c_str());
            return;
        }
        makeRemovable(m_base);
        std::error_code error;
        std::filesystem::remove_all(m_base, error);
    }

private:
    std::string m_base;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestFolders);
    return RUN_ALL_TESTS();
}
