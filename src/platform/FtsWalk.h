#pragma once
// RAII walk of one file tree with fts: links never followed, other devices not entered,
// the working directory never changed. Folders are shown once, before their contents.

#include "platform/WalkEntry.h"

#include <memory>
#include <string>

namespace tarvik::platform {

class FtsWalk {
public:
    explicit FtsWalk(const std::string& root);
    ~FtsWalk();
    FtsWalk(const FtsWalk&) = delete;
    FtsWalk& operator=(const FtsWalk&) = delete;

    // False when the walk could not start.
    bool isOpen() const;

    enum class End { none, clean, error };

    // The next entry, or nullptr at the end (see end()). Valid until the next call.
    const WalkEntry* next();
    End end() const { return m_end; }
    // Keeps the walk out of the folder next() showed last.
    void skipLast();

private:
    struct State;
    std::unique_ptr<State> m_state;
    End m_end = End::none;
};

} // namespace tarvik::platform
