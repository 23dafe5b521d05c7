/*
 * Builds a throwaway home for end-to-end runs: a git repository with a worktree, duplicate and
 * sparse files, application leftovers, caches and a freedesktop Trash. The constructor swaps
 * XDG_DATA_HOME and TMPDIR into the tree and may make a folder standing for another disk; the
 * destructor removes that folder and restores both variables. environment() wires all of it into
 * an application environment, and the free helpers let tests check where a removed file went and
 * whether two files match.
 */
#include "EndToEndHome.h"

#include "GitTestKit.h"

#include "platform/UserDefaults.h"
#include "services/UpdateChecker.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::testing {

namespace {

using namespace std::chrono_literals;

// Content that no other file of the fixture has.
std::string distinctContent(std::size_t length, unsigned seed) {
    // Each byte is bits 16 to 23 of a state updated by one multiply-and-add per byte, so the
    // content depends only on length and seed.
    std::string content(length, '\0');
    unsigned state = seed;
    for (char& byte : content) {
        state = state * 1'103'515'245u + 12'345u;
        byte = static_cast<char>(state >> 16);
    }
    return content;
}

// Returns the previous value, or nothing when the variable was unset, so restoreEnvironment can
// either put it back or unset it again.
std::optional<std::string> swapEnvironment(const char* name, const std::string& value) {
    std::optional<std::string> saved;
    if (const char* current = std::getenv(name)) {
        saved = current;
    }
    ::setenv(name, value.c_str(), 1);
    return saved;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
        ::setenv(name, saved->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// A few marks through a sparse file, so that a copy with equal bytes is a real copy.
void markSparseFile(const std::string& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    // Marks the first, middle and last 4096 bytes; for a 4 MiB file that is offsets 0, 2 MiB and 4
    // MiB minus 4096. Seeding by offset makes the three marks differ.
    for (const std::int64_t offset : {std::int64_t{0}, size / 2, size - 4096}) {
        const std::string mark = distinctContent(4096, static_cast<unsigned>(offset));
        ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), offset),
                  static_cast<ssize_t>(mark.size()));
    }
    ::close(fd);
}

} // namespace

EndToEndHome::EndToEndHome() : m_home(m_tree.folder("home")) {
    // A real repository with an ignored dependency folder and a second worktree.
    const std::string shop = path("Code/shop");
    makeRepository(shop, {{"package.json", "{\"name\":\"shop\"}\n"},
                          {".gitignore", "node_modules/\n"},
                          {"src/index.js", "console.log('shop')\n"}});
    m_tree.fileWithContent("home/Code/shop/node_modules/left-pad/index.js",
                           distinctContent(40'000, 7));
    gitIn(shop, {"worktree", "add", "-q", "-b", "feature", "../shop-feature"});
    writeText(path("Code/shop-feature/src/index.js"), "console.log('feature')\n");

    // A document and its copy in another folder; a film, big but sparse.
    const std::string document = distinctContent(kCopySize, 11);
    m_tree.fileWithContent("home/Documents/Taxes 2023.pdf", document);
    m_tree.fileWithContent("home/Backup/Taxes 2023.pdf", document);
    markSparseFile(m_tree.file("home/Movies/Holiday.mkv", kFilmSize, Allocation::sparse),
                   kFilmSize);

    // What a removed application left behind, in the macOS layout.
    m_tree.file("home/Library/Application Support/org.sample.oldtool/state.db", 30'000);
    m_tree.file("home/Library/Preferences/org.sample.oldtool.plist", 2'000);

    m_tree.file("home/.npm/_cacache/content-v2/sha512/blob", 1'100'000);

    m_tree.file("home/Downloads/invoice.pdf", 8192);

    // The freedesktop Trash of this fixture's XDG_DATA_HOME, holding one file.
    m_savedDataHome = swapEnvironment("XDG_DATA_HOME", m_tree.folder("data"));
    m_tree.file("data/Trash/files/old draft.txt", 8192);
    m_tree.fileWithContent(
        "data/Trash/info/old draft.txt.trashinfo",
        "[Trash Info]\nPath=/old%20draft.txt\nDeletionDate=2024-01-01T00:00:00\n");

    // The per-user temporary folder comes from the environment; nothing else may be walked.
    m_savedTemporaryFolder = swapEnvironment("TMPDIR", m_tree.folder("user-tmp"));
    m_tree.folder("system-tmp");
    m_tree.folder("config/Tarvik");

    struct stat homeStatus {};
    struct stat shmStatus {};
    // Only when /dev/shm sits on another device than the home does the fixture get a second disk;
    // otherwise m_otherDisk stays empty and environment() gives no other-disk roots.
    if (::stat(m_home.c_str(), &homeStatus) == 0 && ::stat("/dev/shm", &shmStatus) == 0 &&
        homeStatus.st_dev != shmStatus.st_dev) {
        std::string pattern = "/dev/shm/tarvik-e2e-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name; on
        // failure the fixture simply has no other disk.
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_otherDisk = pattern;
        }
    }
}

EndToEndHome::~EndToEndHome() {
    if (!m_otherDisk.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_otherDisk, ignored);
    }
    restoreEnvironment("TMPDIR", m_savedTemporaryFolder);
    restoreEnvironment("XDG_DATA_HOME", m_savedDataHome);
}

std::string EndToEndHome::trash() const {
    return m_tree.path("data/Trash");
}

std::string EndToEndHome::defaultsFile() const {
    return m_tree.path("config/Tarvik/defaults.json");
}

app::AppEnvironment EndToEndHome::environment() const {
    app::AppEnvironment environment = app::AppEnvironment::standard();
    environment.home = m_home;
    environment.tools.set("git", kSystemGit);
    // These tools point at a path the fixture never creates, so they look absent while git stays
    // the system one.
    for (const char* absent : {"docker", "xcrun", "xcode-select"}) {
        environment.tools.set(absent, m_tree.path("no-such-tool"));
    }
    environment.systemPaths = platform::SystemPaths::standard(m_home);
    environment.systemPaths.set(platform::SystemPaths::kTemporaryRoots,
                                {m_tree.path("system-tmp")});
    environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots,
                                m_otherDisk.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{m_otherDisk});
    // The clock runs 100 days ahead of the real one, so every file the fixture writes is at least
    // that old by it.
    environment.now = [] { return std::chrono::system_clock::now() + 100 * 24h; };
    environment.hasFullDiskAccess = [] { return true; };
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(defaultsFile());
    environment.checkForUpdates = [] {
        return services::UpdateChecker::Result(services::UpdateChecker::UpToDate{});
    };
    return environment;
}

// Looks through each .trashinfo under info for a Path= line whose percent-decoded value equals
// path, and returns the entry's name only if files/ holds it. For "old draft.txt.trashinfo" with
// Path=/old%20draft.txt, asking for "/old draft.txt" gives "old draft.txt". A missing info folder
// gives nullopt.
std::optional<std::string> trashedName(const std::string& trash, const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(trash + "/info", error)) {
        const std::string infoName = entry.path().filename().string();
        if (!infoName.ends_with(".trashinfo")) {
            continue;
        }
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line)) {
            if (!line.starts_with("Path=")) {
                continue;
            }
            const QString original =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(line.substr(5)));
            // 10 is the length of ".trashinfo", so this strips that suffix.
            const std::string name = infoName.substr(0, infoName.size() - 10);
            struct stat status {};
            if (original.toStdString() == path &&
                ::lstat((trash + "/files/" + name).c_str(), &status) == 0) {
                return name;
            }
        }
    }
    return std::nullopt;
}

// A file that can't be opened makes the answer false.
bool sameContent(const std::string& first, const std::string& second) {
    std::ifstream one(first, std::ios::binary);
    std::ifstream two(second, std::ios::binary);
    if (!one || !two) {
        return false;
    }
    std::string a(1 << 20, '\0');
    std::string b(1 << 20, '\0');
    while (true) {
        one.read(a.data(), static_cast<std::streamsize>(a.size()));
        two.read(b.data(), static_cast<std::streamsize>(b.size()));
        if (one.gcount() != two.gcount() ||
            a.compare(0, static_cast<std::size_t>(one.gcount()), b, 0,
                      static_cast<std::size_t>(two.gcount())) != 0) {
            return false;
        }
        // A short read sets failbit, so the loop ends after the last partial chunk, and the files
        // are equal only when both reached end of file. Two 1.5 MiB files: one full 1 MiB chunk,
        // then 0.5 MiB each with both at eof, so true.
        if (one.gcount() == 0 || !one || !two) {
            return one.eof() && two.eof();
        }
    }
}

} // namespace tarvik::testing
