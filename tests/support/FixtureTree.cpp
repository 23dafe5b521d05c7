/*
 * Builds a throwaway folder tree for one test under $TMPDIR (or /tmp), made by mkdtemp and
 * resolved with realpath, so every returned path is absolute and free of symbolic links. Each
 * builder joins its relative path onto the root, creates missing parents and throws
 * std::runtime_error describing the failed call. The destructor keeps the tree and prints its path
 * when the current gtest test has failed; otherwise it reopens folder permissions and removes the
 * tree, trying up to three times. contentOf reads a file back for checks.
 */
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::testing {

namespace {

// Appends the text of the current errno, so it describes the last system call that set it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// An existing parent is not an error; a failure throws with the filesystem error's message, not
// errno.
void makeParents(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        throw std::runtime_error("create_directories " + parent.string() + ": " + error.message());
    }
}

void makeWritableAgain(const std::string& root) {
    // Unreadable folders must be opened up before the tree can be removed.
    std::error_code error;
    ::chmod(root.c_str(), 0755);
    // The root is opened first so the iterator can descend; entries it still can't open are
    // skipped rather than ending the walk, and the first other error ends it.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Symbolic links to folders are left alone, because chmod would follow them to targets
        // outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
}

} // namespace

FixtureTree::FixtureTree() {
    // An empty TMPDIR counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fixture.XXXXXX";
    // mkdtemp rewrites the six X's in place, so it needs a writable NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        fail("mkdtemp " + pattern);
    }
    char resolved[PATH_MAX];
    if (::realpath(buffer.data(), resolved) == nullptr) {
        fail("realpath");
    }
    // mkdtemp makes the folder 0700; it is widened to 0755 so a child dropped to another user can
    // still enter it.
    m_root = resolved;
    ::chmod(m_root.c_str(), 0755);
}

FixtureTree::~FixtureTree() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A failed test's tree is kept for inspection, and its path goes to stderr.
    if (test != nullptr && test->result() != nullptr && test->result()->Failed()) {
        std::cerr << "fixture kept: " << m_root << '\n';
        return;
    }
    // Removal errors are swallowed: after three failed attempts the tree stays in place without a
    // message.
    for (int attempt = 0; attempt < 3; ++attempt) {
        makeWritableAgain(m_root);
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
        if (!error) {
            return;
        }
    }
}

// No check is made on relative: "a/b" gives root + "/a/b", and "" gives the root with no trailing
// slash.
std::string FixtureTree::path(std::string_view relative) const {
    if (relative.empty()) {
        return m_root;
    }
    return m_root + "/" + std::string(relative);
}

std::string FixtureTree::folder(std::string_view relative) {
    const std::string full = path(relative);
    std::error_code error;
    // An existing folder is not an error.
    std::filesystem::create_directories(full, error);
    if (error) {
        throw std::runtime_error("create_directories " + full + ": " + error.message());
    }
    return full;
}

std::string FixtureTree::file(std::string_view relative, std::int64_t size, Allocation allocation) {
    const std::string full = path(relative);
    makeParents(full);
    // O_TRUNC empties an existing file first.
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open " + full);
    }
    // Allocated files get real blocks: size bytes of 'x' in 64 KiB chunks, so 100000 bytes are
    // written as 65536 then 34464; a short write counts as failure.
    if (allocation == Allocation::allocated && size > 0) {
        std::vector<char> block(1 << 16, 'x');
        std::int64_t left = size;
        while (left > 0) {
            const auto chunk = static_cast<std::size_t>(
                std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
            if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
                ::close(fd);
                fail("write " + full);
            }
            left -= static_cast<std::int64_t>(chunk);
        }
    } else if (::ftruncate(fd, size) != 0) {
        ::close(fd);
        fail("ftruncate " + full);
    }
    ::close(fd);
    return full;
}

std::string FixtureTree::fileWithContent(std::string_view relative, std::string_view content) {
    const std::string full = path(relative);
    makeParents(full);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open " + full);
    }
    std::size_t written = 0;
    // Partial writes resume where they stopped; a zero or negative return throws. Empty content
    // gives an empty file.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            fail("write " + full);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return full;
}

std::string FixtureTree::hardLink(std::string_view existing, std::string_view relative) {
    const std::string full = path(relative);
    makeParents(full);
    // existing is also taken relative to the root, and an entry already at relative makes link
    // fail.
    if (::link(path(existing).c_str(), full.c_str()) != 0) {
        fail("link " + full);
    }
    return full;
}

std::string FixtureTree::symlink(std::string_view target, std::string_view relative) {
    const std::string full = path(relative);
    makeParents(full);
    // The target text is used as given, not joined to the root.
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) {
        fail("symlink " + full);
    }
    return full;
}

std::string FixtureTree::fifo(std::string_view relative) {
    const std::string full = path(relative);
    makeParents(full);
    if (::mkfifo(full.c_str(), 0644) != 0) {
        fail("mkfifo " + full);
    }
    return full;
}

void FixtureTree::setModified(std::string_view relative,
                              std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Whole seconds and the remainder are split apart, so 1.5 s after the epoch gives 1 and
    // 500000000.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    setModified(relative, seconds.count(), nanoseconds.count());
}

void FixtureTree::setModified(std::string_view relative, std::int64_t secondsSince1970,
                              std::int64_t nanoseconds) {
    const std::string full = path(relative);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = static_cast<long>(nanoseconds);
    // Access time is set to the same value as modification time.
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("utimensat " + full);
    }
}

void FixtureTree::makeUnreadable(std::string_view relative) {
    setMode(relative, 0);
}

void FixtureTree::setMode(std::string_view relative, unsigned mode) {
    const std::string full = path(relative);
    // chmod follows a symbolic link to its target.
    if (::chmod(full.c_str(), mode) != 0) {
        fail("chmod " + full);
    }
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // A file that can't be opened yields an empty string, the same as an empty file.
    text << file.rdbuf();
    return text.str();
}

} // namespace tarvik::testing
