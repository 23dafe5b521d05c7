#pragma once
// The shared, lock-guarded scan progress that all scanners feed and the screens poll.

#include <cstdint>
#include <mutex>
#include <string>

namespace tarvik::model {

class ScanProgress {
public:
    struct Snapshot {
        std::int64_t entries = 0;
        std::string currentFolder; // "~" form, or empty
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // Walkers add in batches of kBatch, plus the remainder at the end.
    static constexpr std::int64_t kBatch = 4096;

    void addEntries(std::int64_t count);
    void setFolder(std::string folder);
    Snapshot read() const;
    void reset();

private:
    mutable std::mutex m_mutex;
    Snapshot m_snapshot;
};

} // namespace tarvik::model
