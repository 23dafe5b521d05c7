#pragma once
// A temporary folder tree built for one test: folders, files of given sizes, links, times,
// unreadable folders. Removed at the end, or kept and named when the test failed.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::testing {

enum class Allocation { sparse, allocated };

class FixtureTree {
public:
    // A fresh folder under $TMPDIR, reachable by an unprivileged user.
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return m_root; }
    // root + "/" + relative ("" gives the root).
    std::string path(std::string_view relative) const;

    // Each creates missing parent folders and returns the full path.
    std::string folder(std::string_view relative);
    std::string file(std::string_view relative, std::int64_t size = 0,
                     Allocation allocation = Allocation::allocated);
    std::string fileWithContent(std::string_view relative, std::string_view content);
    std::string hardLink(std::string_view existing, std::string_view relative);
    // A symbolic link at relative whose target text is exactly target (may dangle or loop).
    std::string symlink(std::string_view target, std::string_view relative);
    std::string fifo(std::string_view relative);

    // Modification (and access) time of the entry itself, links not followed.
    void setModified(std::string_view relative, std::chrono::system_clock::time_point time);
    void setModified(std::string_view relative, std::int64_t secondsSince1970,
                     std::int64_t nanoseconds = 0);
    // chmod 000: unreadable for anyone but root (see Unprivileged.h for tests run as root).
    void makeUnreadable(std::string_view relative);
    void setMode(std::string_view relative, unsigned mode);

private:
    std::string m_root;
};

// The whole content of the file at path; empty when it can't be read.
std::string contentOf(const std::string& path);

} // namespace tarvik::testing
