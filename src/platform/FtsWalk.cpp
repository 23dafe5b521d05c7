#include "platform/FtsWalk.h"

#include <cerrno>

namespace tarvik::platform {

FtsWalk::FtsWalk(const std::string& root) : m_root(root) {
    char* paths[] = {m_root.data(), nullptr};
    m_fts = ::fts_open(paths, kOptions, nullptr);
}

FtsWalk::~FtsWalk() {
    if (m_fts != nullptr) {
        ::fts_close(m_fts);
    }
}

FTSENT* FtsWalk::next() {
    if (m_fts == nullptr || m_end != End::none) {
        return nullptr;
    }
    errno = 0;
    FTSENT* entry = ::fts_read(m_fts);
    if (entry == nullptr) {
        m_end = errno == 0 ? End::clean : End::error;
    }
    return entry;
}

void FtsWalk::skip(FTSENT* entry) {
    if (m_fts != nullptr && entry != nullptr) {
        ::fts_set(m_fts, entry, FTS_SKIP);
    }
}

} // namespace tarvik::platform
