#pragma once
// Trees deeper than a process may hold descriptors for, and a lower descriptor limit for the
// length of one test, to show that removing a tree holds only a few folders open.

#include "support/FixtureTree.h"

#include <algorithm>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tarvik::testing {

// depth folders named "d", one inside the other, under relative; each holds a file "f" and
// every tenth is read-only. Returns the full path of relative.
inline std::string deepChain(FixtureTree& tree, const std::string& relative, int depth) {
    std::string inner = relative;
    for (int level = 0; level < depth; ++level) {
        inner += "/d";
        tree.file(inner + "/f", 1);
    }
    for (int level = depth; level > 0; --level) {
        if (level % 10 == 0) {
            tree.setMode(inner, 0555);
        }
        inner.resize(inner.size() - 2);
    }
    return tree.path(relative);
}

class ScopedDescriptorLimit {
public:
    explicit ScopedDescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        struct rlimit lower = m_before;
        lower.rlim_cur = std::min(limit, m_before.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_before); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

private:
    struct rlimit m_before {};
};

} // namespace tarvik::testing
