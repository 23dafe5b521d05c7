#pragma once
// Giving the owner write permission throughout a read-only tree (Go's module cache) so that it
// can go to the Trash, and taking it back when the move doesn't happen.

#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvik::services {

class WritableTree {
public:
    // Adds the owner-write bit to every folder and regular file under root (root included) that
    // lacks it: links not followed, other devices not entered; stops at a stop. Failures are
    // passed over. The changes are remembered for restore().
    static WritableTree make(const std::string& root, std::stop_token stop);

    // Puts back the modes make() changed, deepest first, on entries that are still the ones it
    // changed (same device and inode, reached without following a final link).
    void restore();

    std::size_t changedCount() const { return m_changes.size(); }

private:
    struct Change {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
    };
    std::vector<Change> m_changes;
};

} // namespace tarvik::services
