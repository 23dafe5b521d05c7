/*
 * Walks one file tree with fts and hands out each entry as a WalkEntry. The entry lives in the
 * pimpl State, so the pointer that next() returns stays valid until the following call. The
 * constructor keeps its own copy of root because fts_open takes a mutable, nullptr-terminated
 * char* array that must outlive the walk. next() leaves out each folder's after-contents visit and
 * records the entry it shows, so that skipLast() can mark it FTS_SKIP.
 */
#include "platform/FtsWalk.h"

#include <cerrno>

#include <fts.h>

namespace tarvik::platform {

namespace {

constexpr int kOptions = FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV;

WalkEntry::Kind kindOf(const FTSENT& entry) {
    using Kind = WalkEntry::Kind;
    switch (entry.fts_info) {
    case FTS_D:
        return Kind::folder;
    case FTS_DNR:
        return Kind::unreadableFolder;
    case FTS_DC:
        return Kind::cycleFolder;
    case FTS_F:
        return Kind::regularFile;
    case FTS_SL:
    case FTS_SLNONE:
        return Kind::symbolicLink;
    case FTS_NS:
    case FTS_NSOK:
        return Kind::noStatus;
    case FTS_ERR:
        return Kind::error;
    default:
        return Kind::otherFile;
    }
}

} // namespace

struct FtsWalk::State {
    std::string root;
    FTS* fts = nullptr;
    FTSENT* last = nullptr;
    WalkEntry entry;
};

FtsWalk::FtsWalk(const std::string& root) : m_state(std::make_unique<State>()) {
    m_state->root = root;
    char* paths[] = {m_state->root.data(), nullptr};
    m_state->fts = ::fts_open(paths, kOptions, nullptr);
}

FtsWalk::~FtsWalk() {
    if (m_state->fts != nullptr) {
        ::fts_close(m_state->fts);
    }
}

bool FtsWalk::isOpen() const {
    return m_state->fts != nullptr;
}

const WalkEntry* FtsWalk::next() {
    // Once an end is recorded, fts is not read again and every later call returns nullptr.
    if (m_state->fts == nullptr || m_end != End::none) {
        return nullptr;
    }
    FTSENT* entry = nullptr;
    do {
        // Cleared before each read, so a nullptr from fts_read can be told apart: errno still 0
        // means the walk finished, else it failed.
        errno = 0;
        entry = ::fts_read(m_state->fts);
        // A folder's second visit, after its contents, is not shown.
    } while (entry != nullptr && entry->fts_info == FTS_DP);
    m_state->last = entry;
    if (entry == nullptr) {
        m_end = errno == 0 ? End::clean : End::error;
        return nullptr;
    }
    const WalkEntry::Kind kind = kindOf(*entry);
    // The stat pointer is withheld for noStatus and error entries, whose fts_statp fts does not
    // fill.
    const bool hasStatus = kind != WalkEntry::Kind::noStatus && kind != WalkEntry::Kind::error;
    m_state->entry = {kind,
                      static_cast<int>(entry->fts_level),
                      {entry->fts_path, entry->fts_pathlen},
                      {entry->fts_name, entry->fts_namelen},
                      hasStatus ? entry->fts_statp : nullptr};
    return &m_state->entry;
}

void FtsWalk::skipLast() {
    if (m_state->fts != nullptr && m_state->last != nullptr) {
        ::fts_set(m_state->fts, m_state->last, FTS_SKIP);
    }
}

} // namespace tarvik::platform
