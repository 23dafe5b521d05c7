#include "platform/TrashInfoFile.h"

#include "platform/FileWriting.h"
#include "platform/RaceHooks.h"
#include "platform/RandomText.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform::TrashInfoFile {

namespace {

// Marks restore information as ours: we hold a lock on it until its item has moved. A key of
// our own, which readers of the format skip.
constexpr std::string_view kOurMark = "X-Tarvik-Locked-While-Moving=true";
// Restore information is a few lines; a larger file is no unfinished one of ours.
constexpr off_t kInfoLimit = 64 * 1024;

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

// Whether the entry name of folder is still the file open as fd.
bool isStillNamed(int folder, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

std::optional<std::string> itemOf(const std::string& infoName) {
    if (!infoName.ends_with(kInfoSuffix) || infoName.size() == kInfoSuffix.size()) {
        return std::nullopt;
    }
    return infoName.substr(0, infoName.size() - kInfoSuffix.size());
}

bool hasNoItem(int files, const std::string& item) {
    struct stat status {};
    if (files < 0) {
        return true;
    }
    return ::fstatat(files, item.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

std::string text(const std::string& originalPath) {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char date[32] = {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(originalPath) + "\nDeletionDate=" + date + "\n" +
           std::string(kOurMark) + "\n";
}

bool isUnfinished(const EntryLock::Entry& entry) {
    if (entry.status.st_uid != ::geteuid() || entry.status.st_size > kInfoLimit) {
        return false;
    }
    std::string text(static_cast<std::size_t>(kInfoLimit), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = ::read(entry.fd.get(), text.data() + filled, text.size() - filled);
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

int prepare(int infoFolder, const std::string& text, bool withoutName, Pending* pending) {
    UniqueFd fd;
    std::string pendingName;
    if (withoutName) {
        fd.reset(::openat(infoFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    }
    for (int attempt = 0; !fd && attempt < 4; ++attempt) {
        pendingName = std::string(kPendingPrefix) + randomHexDigits(16);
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

int publish(int infoFolder, const std::string& infoName, Pending& pending, UniqueFd* published) {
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
    pending = Pending{};
    return 0;
}

} // namespace tarvik::platform::TrashInfoFile
