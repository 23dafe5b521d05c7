#pragma once
// The lock that makes one Tarvik run per settings folder, the address at which the one that runs
// answers later starts, and who may ask it.

#include "platform/UniqueFd.h"

#include <string>

namespace tarvik::platform {

class InstanceLock {
public:
    // held: this process is the one. busy: another process holds the lock (on this computer or
    // on another that shares the folder). unavailable: the lock can't be had at all.
    enum class State { held, busy, unavailable };

    InstanceLock() = default;

    // An flock of "<folder>/instance.lock", taken at once or not at all; the folder is made (0700)
    // when missing, the file (0600) when missing. The kernel lets go of it when this process ends
    // in any way, SIGKILL included. Unavailable when the file is a link or not a regular file, or
    // the file system takes no locks.
    static InstanceLock tryTake(const std::string& folder);

    // Where the holder for folder answers: "tarvik-<hash of folder>.socket" in $XDG_RUNTIME_DIR
    // when that is a folder of this user's only, else in folder itself.
    static std::string socketPath(const std::string& folder);

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::held; }

    // Removes the socket a killed holder left at path, and only a socket. Only while held: then
    // no other process answers there. False when something else is in the way.
    bool removeLeftSocket(const std::string& path) const;

private:
    UniqueFd m_fd;
    State m_state = State::unavailable;
};

// Whether the process at the other end of the connected local socket fd runs as this user.
bool isPeerThisUser(int fd);

} // namespace tarvik::platform
