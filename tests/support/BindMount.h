#pragma once
// A bind mount of one folder at another (or a new tmpfs there) for one test, seen only by the
// thread that makes it and the threads it starts afterwards: the first one moves the thread into
// a mount namespace of its own whose mounts don't propagate back. Unmounted at the end. Where
// mounting isn't allowed (no CAP_SYS_ADMIN), skipReason says why.

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

namespace tarvik::testing {

class ScopedBindMount {
public:
    ScopedBindMount(const std::string& source, const std::string& target) {
        mountAt(source.c_str(), target, nullptr, MS_BIND);
    }
    // Another file system (an empty tmpfs) at target instead of a folder of this one.
    struct NewFileSystem {};
    ScopedBindMount(NewFileSystem, const std::string& target) {
        mountAt("tmpfs", target, "tmpfs", 0);
    }
    ~ScopedBindMount() {
        if (!m_target.empty()) {
            ::umount2(m_target.c_str(), MNT_DETACH);
        }
    }
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;

    const std::string& skipReason() const { return m_skipReason; }

private:
    void mountAt(const char* source, const std::string& target, const char* type,
                 unsigned long flags) {
        static thread_local const int namespaceError = [] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return errno;
            }
            return 0;
        }();
        if (namespaceError != 0) {
            m_skipReason =
                std::string("no mount namespace of our own: ") + std::strerror(namespaceError);
        } else if (::mount(source, target.c_str(), type, flags, nullptr) != 0) {
            m_skipReason = std::string("mount not allowed: ") + std::strerror(errno);
        } else {
            m_target = target;
        }
    }

    std::string m_target;
    std::string m_skipReason;
};

} // namespace tarvik::testing
