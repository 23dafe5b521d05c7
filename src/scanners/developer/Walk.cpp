#include "scanners/developer/Walk.h"

#include "model/FileInfo.h"
#include "model/PathDisplay.h"
#include "model/ScanProgress.h"
#include "platform/Timestamps.h"
#include "platform/UniqueFd.h"
#include "scanners/developer/KnownLocations.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {

namespace {

using model::FileSizer::WalkAction;

constexpr std::int64_t kBlockSize = 512;

constexpr std::array<std::string_view, 15> kBuildFolderNames = {
    "node_modules",  ".next",    ".nuxt",      ".svelte-kit", ".turbo",
    ".parcel-cache", ".angular", ".build",     "build",       ".gradle",
    "target",        "Pods",     ".dart_tool", ".venv",       "venv"};

// Folders directly in the home folder that belong to tools, the system or credentials.
constexpr std::array<std::string_view, 44> kSkippedHomeFolders = {
    "Library",     ".Trash",      ".npm",    ".cache",   ".gradle",    ".cargo",   ".rustup",
    ".m2",         ".bun",        ".nvm",    ".pyenv",   ".rbenv",     ".local",   ".vscode",
    ".cursor",     ".windsurf",   ".docker", ".android", ".cocoapods", ".swiftpm", ".yarn",
    ".pnpm-store", ".deno",       ".volta",  ".fnm",     ".asdf",      ".sdkman",  ".gem",
    ".conda",      ".oh-my-zsh",  ".colima", ".lima",    ".orbstack",  ".expo",    ".node-gyp",
    ".dartServer", ".pub-cache",  ".gk",     ".kube",    ".ssh",       ".gnupg",   ".aws",
    ".config",     "Applications"};

// Folders that are documents or bundles to the user: never looked into.
constexpr std::array<std::string_view, 20> kPackageExtensions = {
    "app",       "photoslibrary", "musiclibrary", "tvlibrary", "imovielibrary",
    "fcpbundle", "logicx",        "band",         "framework", "bundle",
    "plugin",    "kext",          "xcarchive",    "pvm",       "vmwarevm",
    "utm",       "sparsebundle",  "photolibrary", "aplibrary", "migratedphotolibrary"};

constexpr std::array<std::string_view, 4> kInstallerExtensions = {"dmg", "pkg", "mpkg", "xip"};

constexpr std::array<std::string_view, 3> kXcodeBuildOutput = {
    "XCBuildData", "SharedPrecompiledHeaders", "EagerLinkingTBDs"};

constexpr std::array<std::string_view, 10> kBuiltProductSuffixes = {
    ".app",         ".framework", ".xcframework", ".a",      ".dylib",
    ".swiftmodule", ".dSYM",      ".appex",       ".xctest", ".bundle"};

constexpr std::array<std::uint32_t, 8> kMachOMagics = {
    0xfeedface, 0xfeedfacf, 0xcefaedfe, 0xcffaedfe,  // MH_MAGIC, MH_MAGIC_64, MH_CIGAM, _64
    0xcafebabe, 0xcafebabf, 0xbebafeca, 0xbfbafeca}; // FAT_MAGIC, FAT_MAGIC_64, FAT_CIGAM, _64

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// True when the lower-cased extension equals one of table's entries; no allocation.
template <std::size_t N>
bool extensionIn(const std::array<std::string_view, N>& table, std::string_view extension) {
    char lower[24];
    if (extension.empty() || extension.size() > sizeof lower) {
        return false;
    }
    for (std::size_t index = 0; index < extension.size(); ++index) {
        const char c = extension[index];
        lower[index] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return contains(table, std::string_view(lower, extension.size()));
}

// A folder name's extension: the last of its "."-separated parts, empty parts left out.
bool isPackageName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find('.') == std::string_view::npos) {
        return false;
    }
    const std::size_t end = name.find_last_not_of('.');
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view trimmed = name.substr(0, end + 1);
    const std::size_t dot = trimmed.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
    return extensionIn(kPackageExtensions, extension);
}

// A file name's extension: after its last ".", when that is not the first character.
bool isInstallerName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return extensionIn(kInstallerExtensions, name.substr(dot + 1));
}

// True when a folder between the root and the file has a name beginning with ".". relative is
// the file's path with the root's characters dropped.
bool passesThroughHiddenFolder(std::string_view relative) {
    const std::size_t lastSlash = relative.rfind('/');
    if (lastSlash == std::string_view::npos) {
        return false;
    }
    const std::string_view folders = relative.substr(0, lastSlash);
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find('/', start);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        if (end > start && folders[start] == '.') {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The folder that holds path (as fts reports it: no trailing "/").
std::string_view parentOf(std::string_view path, std::size_t nameLength) {
    const std::size_t length = path.size() > nameLength ? path.size() - nameLength - 1 : 0;
    return length == 0 ? std::string_view("/") : path.substr(0, length);
}

bool provesXcodeOutputInBuild(const std::string& parent, const std::string& path) {
    const std::vector<std::string> siblings = model::FileInfo::children(parent);
    const bool besideProject = std::any_of(siblings.begin(), siblings.end(), [](const auto& name) {
        return endsWith(name, ".xcodeproj");
    });
    if (!besideProject) {
        return false;
    }
    for (const std::string& entry : model::FileInfo::children(path)) {
        if (Walk::provesXcodeOutput(entry, path)) {
            return true;
        }
    }
    return false;
}

} // namespace

Walk::Walk(const model::ScanContext& context, const platform::FileFacts& facts,
           std::stop_token stop)
    : m_home(context.home), m_goPackages(context.home + "/go/pkg"),
      m_safeFolders(context.safeFolders.begin(), context.safeFolders.end()),
      m_progress(context.progress.get()), m_facts(facts), m_stop(std::move(stop)) {}

void Walk::run(const std::string& root) {
    m_root = root;
    m_counted = 0;
    m_repositories.clear();
    climbToRepository(root);
    model::FileSizer::walk(
        root, [this](const model::FileSizer::WalkEntry& entry) { return visit(entry); });
    if (const std::int64_t remainder = m_counted % model::ScanProgress::kBatch;
        remainder > 0 && m_progress != nullptr) {
        m_progress->addEntries(remainder);
    }
}

WalkAction Walk::visit(const model::FileSizer::WalkEntry& entry) {
    if (++m_counted % model::ScanProgress::kBatch == 0) {
        if (m_progress != nullptr) {
            m_progress->addEntries(model::ScanProgress::kBatch);
        }
        if (m_stop.stop_requested()) {
            return WalkAction::stop;
        }
    }
    using Kind = model::FileSizer::WalkEntry::Kind;
    switch (entry.kind) {
    case Kind::folder:
        return entry.level == 0 ? WalkAction::descend : visitDirectory(entry);
    case Kind::unreadableFolder:
    case Kind::error:
        ++m_unreadable;
        return WalkAction::descend;
    case Kind::regularFile:
        visitFile(entry);
        return WalkAction::descend;
    default:
        return WalkAction::descend;
    }
}

WalkAction Walk::visitDirectory(const model::FileSizer::WalkEntry& entry) {
    const std::string_view name = entry.name;
    const std::string_view path = entry.path;
    if (name == ".git") {
        return WalkAction::skip;
    }
    // Recorded before any pruning, so a repository that is then skipped still counts.
    const bool inside = insideRepository(path);
    if (bool isFolder = false; hasGitEntry(path, isFolder)) {
        if (!inside) {
            m_repositories.emplace_back(path);
        }
        if (isFolder) {
            m_mainRepositories.emplace_back(path);
        }
    }
    if (name == ".Trash" || name == ".Spotlight-V100" || name == ".fseventsd" ||
        isPackageName(name)) {
        return WalkAction::skip;
    }
    if ((!m_safeFolders.empty() && m_safeFolders.find(path) != m_safeFolders.end()) ||
        path == m_goPackages) {
        return WalkAction::skip;
    }
    const std::string_view parent = parentOf(path, name.size());
    if (parent == m_home && (name.front() == '.' || contains(kSkippedHomeFolders, name))) {
        return WalkAction::skip;
    }
    if (isBuildFolderName(name)) {
        std::string folder(path);
        std::string holder(parent);
        if (isBuildFolder(name, folder, holder)) {
            if (m_foundPaths.insert(folder).second) {
                m_artifacts.push_back({std::move(folder), std::string(name), std::move(holder)});
            }
            return WalkAction::skip;
        }
        if (name == "node_modules") {
            return WalkAction::skip;
        }
    }
    if (entry.level <= 2 && m_progress != nullptr) {
        m_progress->setFolder(model::PathDisplay::abbreviated(std::string(path), m_home));
    }
    return WalkAction::descend;
}

void Walk::visitFile(const model::FileSizer::WalkEntry& entry) {
    const struct stat* status = entry.status;
    if (status == nullptr || status->st_size < kCandidateSize) {
        return;
    }
    const std::string_view path = entry.path;
    if (passesThroughHiddenFolder(path.substr(std::min(m_root.size(), path.size())))) {
        return;
    }
    std::string file(path);
    if (KnownLocations::isInSyncedHomeFolder(file, m_home) || m_facts.isDataless(file)) {
        return;
    }
    const std::int64_t allocated = static_cast<std::int64_t>(status->st_blocks) * kBlockSize;
    // Large files inside repositories are kept; duplicate candidates there are not.
    if (status->st_size > kLargeFileFloor && !isInstallerName(entry.name)) {
        m_largeFiles.push_back({file, allocated});
    }
    if (!insideRepository(path)) {
        m_candidates.push_back(DuplicateFinder::File{
            .path = std::move(file),
            .size = status->st_size,
            .allocated = allocated,
            .device = platform::DeviceID::of(*status),
            .inode = static_cast<std::uint64_t>(status->st_ino),
            .stamp = {status->st_size, platform::saturatingNanoseconds(status->st_mtim)},
        });
    }
}

bool Walk::insideRepository(std::string_view path) {
    while (!m_repositories.empty()) {
        const std::string& last = m_repositories.back();
        if (path.size() > last.size() && path[last.size()] == '/' && path.starts_with(last)) {
            return true;
        }
        m_repositories.pop_back();
    }
    return false;
}

bool Walk::hasGitEntry(std::string_view folder, bool& isFolder) {
    m_scratch.assign(folder).append("/.git");
    struct stat status {};
    if (::lstat(m_scratch.c_str(), &status) != 0) {
        return false;
    }
    isFolder = S_ISDIR(status.st_mode);
    return true;
}

void Walk::climbToRepository(const std::string& root) {
    if (root == m_home) {
        return;
    }
    std::string folder = root;
    while (!folder.empty() && folder != "/" && folder != m_home) {
        if (bool isFolder = false; hasGitEntry(folder, isFolder)) {
            m_repositories = {folder};
            if (isFolder) {
                m_mainRepositories.push_back(folder);
            }
            return;
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            return;
        }
        folder.resize(slash == 0 ? 1 : slash);
    }
}

bool Walk::isBuildFolderName(std::string_view name) {
    return contains(kBuildFolderNames, name);
}

bool Walk::isBuildFolder(std::string_view name, const std::string& path,
                         const std::string& parent) {
    const auto has = [&parent](std::string_view marker) {
        return exists(parent + "/" + std::string(marker));
    };
    const auto hasGradle = [&has] {
        return has("build.gradle") || has("build.gradle.kts") || has("settings.gradle") ||
               has("settings.gradle.kts");
    };
    if (name == "node_modules" || name == ".next" || name == ".nuxt" || name == ".svelte-kit" ||
        name == ".turbo" || name == ".parcel-cache" || name == ".angular") {
        return has("package.json");
    }
    if (name == ".build") {
        return has("Package.swift");
    }
    if (name == "build") {
        return hasGradle() || has("pubspec.yaml") || provesXcodeOutputInBuild(parent, path);
    }
    if (name == ".gradle") {
        return hasGradle();
    }
    if (name == "target") {
        return has("Cargo.toml") || has("pom.xml");
    }
    if (name == "Pods") {
        return has("Podfile");
    }
    if (name == ".dart_tool") {
        return has("pubspec.yaml");
    }
    if (name == ".venv" || name == "venv") {
        return exists(path + "/pyvenv.cfg");
    }
    return false;
}

bool Walk::provesXcodeOutput(const std::string& name, const std::string& folder) {
    const std::string path = folder + "/" + name;
    if (!isDirectory(path)) {
        return false;
    }
    if (contains(kXcodeBuildOutput, name) || endsWith(name, ".build") ||
        endsWith(name, ".noindex")) {
        return true;
    }
    const std::vector<std::string> kids = model::FileInfo::children(path);
    if (contains(kids, "Build") &&
        (contains(kids, "info.plist") || contains(kids, "ModuleCache.noindex"))) {
        return true;
    }
    if (name == "Build") {
        return contains(kids, "Products") || contains(kids, "Intermediates.noindex");
    }
    if (name == "DerivedData") {
        return contains(kids, "Build") || contains(kids, "ModuleCache.noindex") ||
               contains(kids, "info.plist");
    }
    if (name == "SourcePackages") {
        return contains(kids, "checkouts") || contains(kids, "artifacts") ||
               contains(kids, "repositories");
    }
    if (endsWith(name, ".xcframework")) {
        return contains(kids, "Info.plist");
    }
    for (const std::string& kid : kids) {
        const bool builtProduct =
            std::any_of(kBuiltProductSuffixes.begin(), kBuiltProductSuffixes.end(),
                        [&kid](std::string_view suffix) { return endsWith(kid, suffix); });
        if (builtProduct || (kid.find('.') == std::string::npos && isMachO(path + "/" + kid))) {
            return true;
        }
    }
    return false;
}

bool Walk::isMachO(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 4) {
        return false;
    }
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::uint32_t magic = 0;
    if (::read(fd.get(), &magic, sizeof magic) != static_cast<ssize_t>(sizeof magic)) {
        return false;
    }
    return std::find(kMachOMagics.begin(), kMachOMagics.end(), magic) != kMachOMagics.end();
}

} // namespace tarvik::scanners
