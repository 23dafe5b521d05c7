#pragma once
// The home folder of the end-to-end tests: a temporary folder tree a user could have, with a real
// git repository, big and duplicate files, leftovers, caches, an old download and a file in the
// Trash, and a folder on another device for moves. Everything else the application uses is the
// real thing: the scanner catalog, the removal engine and the mover, the freedesktop Trash under
// this fixture's XDG_DATA_HOME, git, the running processes and the disk.

#include "app/AppEnvironment.h"
#include "support/FixtureTree.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::testing {

class EndToEndHome {
public:
    // The 20 MB document and its copy, the 250 MB film.
    static constexpr std::int64_t kCopySize = 20'000'000;
    static constexpr std::int64_t kFilmSize = 250'000'000;

    // Builds the tree and points XDG_DATA_HOME and TMPDIR into it until destroyed.
    EndToEndHome();
    ~EndToEndHome();
    EndToEndHome(const EndToEndHome&) = delete;
    EndToEndHome& operator=(const EndToEndHome&) = delete;

    const std::string& home() const { return m_home; }
    // home + "/" + relative
    std::string path(const std::string& relative) const { return m_home + "/" + relative; }
    // The home Trash ($XDG_DATA_HOME/Trash).
    std::string trash() const;
    // A folder on another device than home (under /dev/shm); empty when there is none.
    const std::string& otherDisk() const { return m_otherDisk; }
    // Where the preferences are kept, so that a second application can read them.
    std::string defaultsFile() const;

    // The application's environment as main() builds it, with home and the places around it
    // pointed into the fixture: a scan 100 days after the fixture was made (everything is old
    // and quiet), docker and xcrun absent, no update check over the network.
    app::AppEnvironment environment() const;

private:
    FixtureTree m_tree;
    std::string m_home;
    std::string m_otherDisk;
    std::optional<std::string> m_savedDataHome;
    std::optional<std::string> m_savedTemporaryFolder;
};

// The file at path in the home Trash (its name there) when it is there with its .trashinfo
// recording path as where it came from; nothing otherwise.
std::optional<std::string> trashedName(const std::string& trash, const std::string& path);

// Whether two files hold the same bytes.
bool sameContent(const std::string& first, const std::string& second);

} // namespace tarvik::testing
