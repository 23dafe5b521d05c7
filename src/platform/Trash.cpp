#include "platform/Trash.h"

#include "platform/FileWriting.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

constexpr int kNameAttempts = 10000;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// Marks restore information as ours: we hold a lock on it until its item has moved. A key of
// our own, which readers of the format skip.
constexpr std::string_view kOurMark = "X-Tarvik-Locked-While-Moving=true";
// Restore information is a few lines; a larger file is no unfinished one of ours.
constexpr off_t kInfoLimit = 64 * 1024;
// Where the file system can't make a file without a name, restore information is written
// under this prefix and sixteen random hexadecimal digits, then renamed.
constexpr std::string_view kPendingPrefix = ".tarvik-pending-";

using Failure = Trash::Failure;

Failure failure(int error, std::string reason) {
    return Failure{error, std::move(reason), {}};
}

std::string quoted(std::string_view text) {
    return "\u201C" + std::string(text) + "\u201D";
}

// The system's own English wording of an error number.
std::string describe(int error) {
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "Error " + std::to_string(error);
}

std::string uidText() {
    return std::to_string(::getuid());
}

std::string joined(const std::string& folder, std::string_view name) {
    return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

// The device of path, or of its nearest existing ancestor.
std::optional<dev_t> deviceOfNearest(std::string path) {
    struct stat status {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &status) == 0) {
            return status.st_dev;
        }
        if (path == "/") {
            break;
        }
        path = parentFolder(path);
    }
    return std::nullopt;
}

// The highest folder above (and including) folder that is still on device: the top of the
// file system as far as rename can reach.
std::string topOfFileSystem(std::string folder, dev_t device) {
    struct stat status {};
    while (folder != "/") {
        const std::string up = parentFolder(folder);
        if (::stat(up.c_str(), &status) != 0 || status.st_dev != device) {
            break;
        }
        folder = up;
    }
    return folder;
}

// Opens (creating it 0700 first when asked) the folder name inside parent, refusing a link,
// anything but a folder, a folder of another user and one on another device.
std::optional<UniqueFd> openOwnFolder(int parent, const std::string& name,
                                      const std::string& shownPath, dev_t device, bool create,
                                      Failure* why) {
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = failure(errno, "Couldn't create the Trash folder " + quoted(shownPath) + ": " +
                                  describe(errno) + ".");
        return std::nullopt;
    }
    UniqueFd fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd) {
        const int error = errno;
        const bool isLink = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(status.st_mode);
        *why =
            failure(error, isLink ? "The Trash folder " + quoted(shownPath) + " is a symbolic link."
                                  : "Couldn't open the Trash folder " + quoted(shownPath) + ": " +
                                        describe(error) + ".");
        return std::nullopt;
    }
    if (::fstat(fd.get(), &status) != 0) {
        *why = failure(errno, "Couldn't read the Trash folder " + quoted(shownPath) + ".");
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        *why =
            failure(EPERM, "The Trash folder " + quoted(shownPath) + " belongs to another user.");
        return std::nullopt;
    }
    if (status.st_dev != device) {
        *why = failure(EXDEV, "The Trash folder " + quoted(shownPath) +
                                  " is on another disk than the item.");
        return std::nullopt;
    }
    return fd;
}

struct OpenTrash {
    std::string root; // the trash folder, for messages and the "already in it" test
    std::string base; // what a relative Path= in its .trashinfo files starts from
    bool absolutePaths = true;
    UniqueFd files;
    UniqueFd info;
};

std::optional<OpenTrash> openTrashAt(int parent, const std::string& parentPath,
                                     const std::string& name, dev_t device, Failure* why) {
    OpenTrash trash;
    trash.root = joined(parentPath, name);
    auto root = openOwnFolder(parent, name, trash.root, device, true, why);
    if (!root) {
        return std::nullopt;
    }
    auto files = openOwnFolder(root->get(), "files", trash.root + "/files", device, true, why);
    auto info = files ? openOwnFolder(root->get(), "info", trash.root + "/info", device, true, why)
                      : std::nullopt;
    if (!info) {
        return std::nullopt;
    }
    trash.files = std::move(*files);
    trash.info = std::move(*info);
    return trash;
}

// "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real folder with the sticky bit and our
// folder in it can be made; otherwise "$topdir/.Trash-$uid".
std::optional<OpenTrash> openTopTrash(const std::string& top, dev_t device, Failure* why) {
    UniqueFd topFd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!topFd || ::fstat(topFd.get(), &status) != 0 || status.st_dev != device) {
        *why = failure(errno, "Couldn't open the top folder of its disk, " + quoted(top) + ".");
        return std::nullopt;
    }
    std::optional<OpenTrash> trash;
    if (::fstatat(topFd.get(), ".Trash", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        UniqueFd shared(
            ::openat(topFd.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Failure ignored;
        if (shared) {
            trash = openTrashAt(shared.get(), joined(top, ".Trash"), uidText(), device, &ignored);
        }
    }
    if (!trash) {
        trash = openTrashAt(topFd.get(), top, ".Trash-" + uidText(), device, why);
    }
    if (trash) {
        trash->base = top;
        trash->absolutePaths = false;
    }
    return trash;
}

std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
            c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::string infoText(const std::string& originalPath) {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char date[32] = {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(originalPath) + "\nDeletionDate=" + date + "\n" +
           std::string(kOurMark) + "\n";
}

// Whether the restore information open as fd was written by a move of ours that never
// finished: it carries our mark and no move holds its lock. The lock is kept (with fd).
bool isUnfinishedInfo(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size > kInfoLimit || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    std::string text(static_cast<std::size_t>(kInfoLimit), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = ::read(fd, text.data() + filled, text.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    text.resize(filled);
    return text.find("\n" + std::string(kOurMark) + "\n") != std::string::npos;
}

bool isMissing(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Whether the entry name of folder is still the file open as fd.
bool isStillNamed(int folder, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the restore information of items that never arrived because a move of ours was
// killed between writing it and the rename, and what such a move left while writing it.
// Nothing else is touched: another program's information, written right before its own
// rename, has no mark of ours.
void removeUnfinishedInfo(const OpenTrash& trash) {
    const auto listing = readFolderNamesAt(trash.info.get(), ".", FolderReader::FinalLink::refuse);
    for (const std::string& name : listing.names) {
        if (name.starts_with(kPendingPrefix)) {
            // Locked from its creation by the move writing it: unlocked, it is a dead one's.
            const UniqueFd pending(::openat(trash.info.get(), name.c_str(),
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat status {};
            if (pending && ::fstat(pending.get(), &status) == 0 && S_ISREG(status.st_mode) &&
                status.st_uid == ::geteuid() && ::flock(pending.get(), LOCK_EX | LOCK_NB) == 0 &&
                isStillNamed(trash.info.get(), name, pending.get())) {
                ::unlinkat(trash.info.get(), name.c_str(), 0);
            }
            continue;
        }
        if (!name.ends_with(kInfoSuffix) || name.size() == kInfoSuffix.size()) {
            continue;
        }
        const std::string item = name.substr(0, name.size() - kInfoSuffix.size());
        if (!isMissing(trash.files.get(), item)) {
            continue;
        }
        const UniqueFd info(::openat(trash.info.get(), name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Looked at again once locked: a move that finished meanwhile has its item there.
        if (info && isUnfinishedInfo(info.get()) && isMissing(trash.files.get(), item) &&
            isStillNamed(trash.info.get(), name, info.get())) {
            ::unlinkat(trash.info.get(), name.c_str(), 0);
        }
    }
}

std::string randomHex(int digits) {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string text;
    for (int index = 0; index < digits; ++index) {
        text += "0123456789ABCDEF"[digit(device)];
    }
    return text;
}

// Restore information written in full, locked and on disk, under no name a reader looks at: a
// file without a name (O_TMPFILE) or, where the file system has none, one under a pending name
// of ours. A kill at any point leaves nothing, or a marked file a later opening removes.
struct PendingInfo {
    UniqueFd fd;
    std::string pendingName; // empty for a file without a name
};

// 0, or the errno of the failed step (nothing is left then).
int prepareInfo(int infoFolder, const std::string& text, bool withoutName, PendingInfo* pending) {
    UniqueFd fd;
    std::string pendingName;
    if (withoutName) {
        fd.reset(::openat(infoFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    }
    for (int attempt = 0; !fd && attempt < 4; ++attempt) {
        pendingName = std::string(kPendingPrefix) + randomHex(16);
        fd.reset(::openat(infoFolder, pendingName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) {
            break;
        }
    }
    if (!fd) {
        return errno;
    }
    RaceHooks::afterLook(infoFolder, pendingName.c_str());
    // Locked before a byte is written, so that no one sees our mark on an unlocked file while
    // this move runs; the lock goes with the descriptor once the move is over.
    if (::flock(fd.get(), LOCK_EX) != 0 || !writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
        const int error = errno != 0 ? errno : EIO;
        if (!pendingName.empty()) {
            ::unlinkat(infoFolder, pendingName.c_str(), 0);
        }
        return error;
    }
    pending->fd = std::move(fd);
    pending->pendingName = std::move(pendingName);
    return 0;
}

// Gives the pending information the name infoName, never replacing anything, as the
// specification's O_EXCL creation would: then *published holds it, locked. EEXIST when the
// name is taken (pending stays for another name); ENOENT when the pending file can't be
// reached (no /proc, or a clean-up took it: write it again); else the errno.
int publishInfo(int infoFolder, const std::string& infoName, PendingInfo& pending,
                UniqueFd* published) {
    RaceHooks::afterLook(infoFolder, pending.pendingName.c_str());
    int result = 0;
    if (pending.pendingName.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(pending.fd.get());
        result = ::linkat(AT_FDCWD, self.c_str(), infoFolder, infoName.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        result = ::renameat2(infoFolder, pending.pendingName.c_str(), infoFolder, infoName.c_str(),
                             RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            result =
                ::linkat(infoFolder, pending.pendingName.c_str(), infoFolder, infoName.c_str(), 0);
            if (result == 0) {
                ::unlinkat(infoFolder, pending.pendingName.c_str(), 0);
            }
        }
    }
    if (result != 0) {
        return errno;
    }
    // A clean-up may have taken the pending file before it was locked, and the name is then
    // some other file's.
    if (!isStillNamed(infoFolder, infoName, pending.fd.get())) {
        return ENOENT;
    }
    *published = std::move(pending.fd);
    pending = PendingInfo{};
    return 0;
}

// The name in the trash for the attempt-th try: the name itself, then "stem.2.ext",
// "stem.3.ext", ...; shortened (at a character boundary) so that its .trashinfo fits NAME_MAX.
std::string candidateName(const std::string& name, int attempt) {
    std::string stem = name;
    std::string extension;
    const auto dot = name.find_last_of('.');
    if (attempt > 1 && dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    // Appended rather than concatenated: GCC's -O2 restrict check misreads "." + to_string.
    std::string number;
    if (attempt > 1) {
        number.append(".").append(std::to_string(attempt));
    }
    const std::size_t room = NAME_MAX - kInfoSuffix.size() - number.size() - extension.size();
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        stem.resize(cut);
    }
    return stem + number + extension;
}

// After a rename into the trash: what arrived as candidate must pass arrived; otherwise it goes
// back to name in parent (never replacing what took that name meanwhile) and its restore
// information goes, or, when it can't go back, it stays in the trash with that information.
std::optional<Failure> checkArrival(const OpenTrash& trash, int parent, const std::string& name,
                                    const std::string& candidate, const std::string& infoName,
                                    const Trash::EntryCheck& arrived) {
    RaceHooks::afterLook(trash.files.get(), candidate.c_str());
    struct stat entry {};
    std::optional<Failure> refused;
    if (::fstatat(trash.files.get(), candidate.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone from the trash at once: nothing there to judge or put back.
        const int error = errno;
        return failure(error, "It was moved out of the Trash right away: " + describe(error) + ".");
    }
    refused = arrived(entry);
    if (!refused) {
        return std::nullopt;
    }
    if (::renameat2(trash.files.get(), candidate.c_str(), parent, name.c_str(), RENAME_NOREPLACE) ==
        0) {
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        return refused;
    }
    refused->keptInTrashAs = trash.root + "/files/" + candidate;
    return refused;
}

// Writes the restore information first, then renames without replacing anything; a name taken
// in either folder moves on to the next name.
std::optional<Failure> moveInto(const OpenTrash& trash, int parent, const std::string& name,
                                const std::string& originalPath, const Trash::EntryCheck& check,
                                const Trash::EntryCheck& arrived) {
    std::string recorded = originalPath;
    if (!trash.absolutePaths && trash.base != "/") {
        recorded = originalPath.substr(trash.base.size() + 1);
    } else if (!trash.absolutePaths) {
        recorded = originalPath.substr(1);
    }
    const std::string text = infoText(recorded);
    PendingInfo pending;
    // A pending file left unused (every name taken, a failure) goes with this move.
    const struct Discard {
        int folder;
        PendingInfo& pending;
        ~Discard() {
            if (pending.fd && !pending.pendingName.empty()) {
                ::unlinkat(folder, pending.pendingName.c_str(), 0);
            }
        }
    } discard{trash.info.get(), pending};
    bool withoutName = true;
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::string infoName = candidate + std::string(kInfoSuffix);
        UniqueFd info;
        int written = 0;
        for (int tries = 0; tries < 4 && !info; ++tries) {
            if (!pending.fd &&
                (written = prepareInfo(trash.info.get(), text, withoutName, &pending)) != 0) {
                break;
            }
            written = publishInfo(trash.info.get(), infoName, pending, &info);
            if (written == ENOENT) {
                pending = PendingInfo{};
                withoutName = false;
            } else if (written != 0) {
                break;
            }
        }
        if (written == EEXIST) {
            continue;
        }
        if (!info) {
            return failure(written, "Couldn't write its restore information in " +
                                        quoted(trash.root) + ": " + describe(written) + ".");
        }
        // The restore information is on disk before the item moves, so a crash can't leave
        // an item in the trash that nothing says how to restore.
        static_cast<void>(syncFolder(trash.info.get()));
        if (check) {
            struct stat entry {};
            std::optional<Failure> refused;
            if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                refused = failure(error, error == ENOENT
                                             ? "It no longer exists."
                                             : "Couldn't look at it: " + describe(error) + ".");
            } else {
                refused = check(entry);
            }
            if (refused) {
                ::unlinkat(trash.info.get(), infoName.c_str(), 0);
                return refused;
            }
        }
        RaceHooks::afterLook(parent, name.c_str());
        if (::renameat2(parent, name.c_str(), trash.files.get(), candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return arrived ? checkArrival(trash, parent, name, candidate, infoName, arrived)
                           : std::nullopt;
        }
        const int error = errno;
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (error == EEXIST) {
            continue;
        }
        if (error == EXDEV) {
            return failure(error, "It can't reach the Trash " + quoted(trash.root) +
                                      " without being copied to another disk.");
        }
        if (error == ENOENT) {
            return failure(error, "It no longer exists.");
        }
        return failure(error, "Couldn't move it to the Trash: " + describe(error) + ".");
    }
    return failure(EEXIST, "The Trash " + quoted(trash.root) + " has no free name for it.");
}

} // namespace

struct Trash::Opened {
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> infoFolders;
};

Trash::Trash(std::string home, std::string dataHome, std::vector<std::string> mountRoots)
    : m_home(std::move(home)), m_mountRoots(std::move(mountRoots)),
      m_opened(std::make_shared<Opened>()) {
    while (dataHome.size() > 1 && dataHome.back() == '/') {
        dataHome.pop_back();
    }
    if (!dataHome.empty() && dataHome.front() == '/' && dataHome != "/") {
        m_homeTrash = dataHome + "/Trash";
    }
}

Trash Trash::standard(const std::string& home, std::vector<std::string> mountRoots) {
    std::string dataHome;
    if (const char* fromEnvironment = std::getenv("XDG_DATA_HOME");
        fromEnvironment != nullptr && fromEnvironment[0] == '/') {
        dataHome = fromEnvironment;
    } else if (!home.empty() && home.front() == '/') {
        dataHome = home + "/.local/share";
    }
    return Trash(home, std::move(dataHome), std::move(mountRoots));
}

std::optional<std::string> Trash::moveToTrash(const std::string& path) const {
    if (auto problem = trashItem(path)) {
        return std::move(problem->reason);
    }
    return std::nullopt;
}

std::optional<Trash::Failure> Trash::trashItem(const std::string& path) const {
    if (!isPlainAbsolutePath(path)) {
        return failure(EINVAL, "Its path is not a plain full path.");
    }
    const std::string name = lastComponent(path);
    const std::string parentPath = parentFolder(path);
    // Only the folder that holds the item is trusted from here on: a link swapped in for it
    // later can't redirect the move.
    UniqueFd parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folder {};
    if (!parent || ::fstat(parent.get(), &folder) != 0) {
        const int error = errno;
        return failure(error,
                       error == ENOENT
                           ? "It no longer exists."
                           : "Couldn't open the folder that holds it: " + describe(error) + ".");
    }
    struct stat item {};
    if (::fstatat(parent.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return failure(error, error == ENOENT ? "It no longer exists."
                                              : "Couldn't look at it: " + describe(error) + ".");
    }
    char resolved[PATH_MAX];
    struct stat check {};
    if (::realpath(parentPath.c_str(), resolved) == nullptr || ::stat(resolved, &check) != 0 ||
        check.st_dev != folder.st_dev || check.st_ino != folder.st_ino) {
        return failure(ENOENT, "The folder that holds it changed while it was being moved.");
    }
    return trashEntry(parent.get(), name, joined(resolved, name));
}

std::optional<Trash::Failure> Trash::trashEntry(int parent, const std::string& name,
                                                const std::string& originalPath,
                                                const EntryCheck& check,
                                                const EntryCheck& arrived) const {
    if (!isPlainAbsolutePath(originalPath) || lastComponent(originalPath) != name) {
        return failure(EINVAL, "Its path is not a plain full path.");
    }
    struct stat item {};
    struct stat folder {};
    if (::fstat(parent, &folder) != 0) {
        const int error = errno;
        return failure(error, "Couldn't open the folder that holds it: " + describe(error) + ".");
    }
    if (::fstatat(parent, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return failure(error, error == ENOENT ? "It no longer exists."
                                              : "Couldn't look at it: " + describe(error) + ".");
    }
    if (S_ISDIR(item.st_mode) && item.st_dev != folder.st_dev) {
        return failure(EBUSY, "It is a mounted disk, which can't go to the Trash.");
    }
    const std::string parentPath = parentFolder(originalPath);

    Failure why;
    std::optional<OpenTrash> trash;
    if (!m_homeTrash.empty() && deviceOfNearest(m_homeTrash) == item.st_dev) {
        const std::string dataHome = parentFolder(m_homeTrash);
        UniqueFd dataFd;
        if (makeFolders(dataHome)) {
            dataFd.reset(::open(dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!dataFd) {
            return failure(errno,
                           "Couldn't open the folder of the Trash, " + quoted(dataHome) + ".");
        }
        trash = openTrashAt(dataFd.get(), dataHome, "Trash", item.st_dev, &why);
    } else {
        trash = openTopTrash(topOfFileSystem(parentPath, item.st_dev), item.st_dev, &why);
    }
    if (!trash) {
        return why;
    }
    char trashResolved[PATH_MAX];
    const std::string trashRoot =
        ::realpath(trash->root.c_str(), trashResolved) != nullptr ? trashResolved : trash->root;
    if (originalPath == trashRoot || originalPath.starts_with(trashRoot + "/")) {
        return failure(EINVAL, "It is already in the Trash.");
    }
    if (trashRoot.starts_with(originalPath + "/")) {
        return failure(EINVAL, "It holds the Trash itself.");
    }
    struct stat infoFolder {};
    if (::fstat(trash->info.get(), &infoFolder) == 0) {
        bool isFirstOpening = false;
        {
            const std::lock_guard lock(m_opened->mutex);
            isFirstOpening =
                m_opened->infoFolders.emplace(infoFolder.st_dev, infoFolder.st_ino).second;
        }
        if (isFirstOpening) {
            removeUnfinishedInfo(*trash);
        }
    }
    return moveInto(*trash, parent, name, originalPath, check, arrived);
}

} // namespace tarvik::platform
