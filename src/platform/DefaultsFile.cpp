#include "platform/DefaultsFile.h"

#include "platform/FileWriting.h"
#include "platform/FolderReader.h"
#include "platform/RaceHooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform::DefaultsFile {

namespace {

Identity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                status.st_mtim.tv_nsec};
}

// A lock file beside the settings, opened to be locked; none when it can't be (then the write
// goes on as if there were no other process).
UniqueFd openLockFile(const std::string& lockPath) {
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    return fd;
}

enum class Locking { taken, busy, failed };

// Which lock of the lock file: the writers', or the turn of those who gave up on it. Both are
// open-file-description locks of a byte of their own (held by one open file and let go with it),
// so that they never meet: an flock, which some network file systems make a lock of the whole
// file, would conflict with the turn of the same process.
enum class Lock { writers, turn };

Locking tryLock(int fd, Lock which) {
    for (;;) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = which == Lock::writers ? 0 : 1;
        range.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
            return Locking::taken;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK || errno == EACCES ? Locking::busy : Locking::failed;
        }
    }
}

// The lock at lockPath, once it is free; none after patience in all, whatever its holder does.
UniqueFd waitForLock(const std::string& lockPath, Lock which, std::chrono::milliseconds patience) {
    UniqueFd fd = openLockFile(lockPath);
    if (!fd) {
        return {};
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto kLongestPause = std::chrono::milliseconds(16);
    const auto deadline = Clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        switch (tryLock(fd.get(), which)) {
        case Locking::taken:
            return fd;
        case Locking::failed:
            return {};
        case Locking::busy:
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace

std::optional<Identity> identityAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identityOf(status);
}

Reading read(const std::string& path, std::size_t sizeLimit, std::string* text,
             std::optional<Identity>* file) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT || errno == ENOTDIR ? Reading::missing : Reading::cantRead;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Reading::cantRead;
    }
    *file = identityOf(status);
    if (static_cast<std::uint64_t>(status.st_size) > sizeLimit) {
        return Reading::tooLarge;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Reading::cantRead;
        }
        if (text->size() + static_cast<std::size_t>(count) > sizeLimit) {
            return Reading::tooLarge; // it grew while being read
        }
        if (count == 0) {
            return Reading::read;
        }
        text->append(buffer, static_cast<std::size_t>(count));
    }
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (path.empty() || path.front() != '/' || slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

Replacing replace(const std::string& path, std::string_view text,
                  const std::optional<Identity>& expected, std::optional<Identity>* written) {
    const std::string folder = folderOf(path);
    std::string temporary = path + std::string(kSavingInfix) + "XXXXXX";
    UniqueFd fd(folder.empty() ? -1 : ::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        return Replacing::failed;
    }
    struct stat status {};
    const bool isWritten = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), text) &&
                           ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &status) == 0;
    fd.reset();
    if (!isWritten) {
        ::unlink(temporary.c_str());
        return Replacing::failed;
    }
    // The sync may have taken long (a slow or stalled disk): a file saved meanwhile by the user
    // or another program is not written over.
    RaceHooks::afterLook(AT_FDCWD, temporary.c_str());
    if (identityAt(path) != expected) {
        ::unlink(temporary.c_str());
        return Replacing::changedMeanwhile;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Replacing::failed;
    }
    static_cast<void>(syncFolder(folder));
    *written = identityOf(status);
    return Replacing::replaced;
}

void removeStaleSaves(const std::string& path, std::chrono::system_clock::time_point now) {
    const std::string folder = folderOf(path);
    const auto slash = path.find_last_of('/');
    if (folder.empty()) {
        return;
    }
    const std::string prefix = path.substr(slash + 1) + std::string(kSavingInfix);
    FolderReader reader = FolderReader::open(folder, FolderReader::FinalLink::refuse);
    const auto limit = std::chrono::system_clock::to_time_t(now - kStaleSaveAge);
    while (const char* entry = reader.nextName()) {
        const std::string_view name(entry);
        struct stat status {};
        // Only what a save of this user's left: a plain file under the name it gives, not
        // touched for long (a save on another computer sharing the home may still be going).
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) ||
            ::fstatat(reader.fd(), entry, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
            status.st_mtim.tv_sec >= limit) {
            continue;
        }
        static_cast<void>(::unlinkat(reader.fd(), entry, 0));
    }
}

WriterLock WriterLock::tryTake(const std::string& path) {
    WriterLock lock;
    lock.m_fd = openLockFile(path + ".lock");
    if (!lock.m_fd) {
        return lock;
    }
    switch (tryLock(lock.m_fd.get(), Lock::writers)) {
    case Locking::taken:
        break;
    case Locking::busy:
        lock.m_isBusy = true;
        lock.m_fd.reset();
        return lock;
    case Locking::failed:
        lock.m_fd.reset();
        return lock;
    }
    // One who gave up on the lock may be saving without it as its holder lets go: wait for
    // that save's end rather than save beside it on top of the same file.
    lock.m_turn = openLockFile(path + ".lock");
    switch (lock.m_turn ? tryLock(lock.m_turn.get(), Lock::turn) : Locking::failed) {
    case Locking::taken:
        break;
    case Locking::busy:
        lock.m_isBusy = true;
        lock.m_fd.reset();
        lock.m_turn.reset();
        break;
    case Locking::failed:
        lock.m_turn.reset();
        break;
    }
    return lock;
}

WriterLock WriterLock::waitFor(const std::string& path, std::chrono::milliseconds forLock,
                               std::chrono::milliseconds forTurn) {
    WriterLock lock;
    lock.m_fd = waitForLock(path + ".lock", Lock::writers, forLock);
    // Its holder hangs, or keeps it for good, when it couldn't be had. Those who gave up on it
    // hold this one only from the look at the file to the rename, as the first is meant to be
    // held; so does every writer that has the first, as one who gave up may be saving.
    lock.m_turn = waitForLock(path + ".lock", Lock::turn, forTurn);
    return lock;
}

} // namespace tarvik::platform::DefaultsFile
