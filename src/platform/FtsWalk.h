#pragma once
// RAII walk of one file tree with fts: links never followed, other devices not entered,
// the working directory never changed.

#include <string>

#include <fts.h>

namespace tarvik::platform {

class FtsWalk {
public:
    // FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, no comparison function.
    static constexpr int kOptions = FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV;

    explicit FtsWalk(const std::string& root);
    ~FtsWalk();
    FtsWalk(const FtsWalk&) = delete;
    FtsWalk& operator=(const FtsWalk&) = delete;

    // False when the walk could not start.
    bool isOpen() const { return m_fts != nullptr; }

    enum class End { none, clean, error };

    // The next entry, or nullptr at the end (see end()). errno is cleared before each read.
    FTSENT* next();
    End end() const { return m_end; }
    void skip(FTSENT* entry);

private:
    std::string m_root;
    FTS* m_fts = nullptr;
    End m_end = End::none;
};

} // namespace tarvik::platform
