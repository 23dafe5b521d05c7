#include "model/FolderFingerprint.h"

#include "model/FileSizer.h"
#include "model/Hashing.h"
#include "platform/Timestamps.h"

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace tarvik::model::FolderFingerprint {

namespace {

// Resource forks and Finder's folder settings come and go on their own; they never count.
bool isIgnoredName(std::string_view name) {
    return name == ".DS_Store" || name.substr(0, 2) == "._";
}

// The three sums are kept unsigned so that they wrap without undefined behaviour.
struct Sums {
    std::uint64_t layout = 0;
    std::uint64_t stamps = 0;
    std::uint64_t statusStamps = 0;
};

class Tally {
public:
    explicit Tally(std::size_t rootLength) : m_rootLength(rootLength) {}

    void look(const FileSizer::WalkEntry& entry, Fingerprint& result) {
        using Kind = FileSizer::WalkEntry::Kind;
        switch (entry.kind) {
        case Kind::regularFile:
        case Kind::symbolicLink:
            countFile(entry, result);
            break;
        case Kind::folder:
            if (entry.level > 0) {
                Hasher folder;
                folder.add(relativePath(entry));
                folder.add(std::string_view("/"));
                m_sums.layout += folder.value();
            }
            break;
        case Kind::unreadableFolder:
        case Kind::error:
        case Kind::noStatus:
            ++result.unreadable;
            break;
        case Kind::cycleFolder:
        case Kind::otherFile:
            break;
        }
    }

    const Sums& sums() const { return m_sums; }

private:
    std::string_view relativePath(const FileSizer::WalkEntry& entry) const {
        const std::string_view path = entry.path;
        return path.substr(std::min(m_rootLength, path.size()));
    }

    void countFile(const FileSizer::WalkEntry& entry, Fingerprint& result) {
        const struct stat* status = entry.status;
        if (status == nullptr || isIgnoredName(entry.name)) {
            return;
        }
        const std::int64_t size = status->st_size;
        const std::int64_t modified = platform::saturatingNanoseconds(status->st_mtim);
        ++result.files;
        result.bytes += size;
        result.latestChange = std::max(result.latestChange, modified);

        // The path is fed once; each hash continues from that state with its own values.
        Hasher path;
        path.add(relativePath(entry));
        Hasher layout = path;
        layout.add(size);
        Hasher stamps = path;
        stamps.add(size);
        stamps.add(modified);
        stamps.add(static_cast<std::uint64_t>(status->st_ino));
        Hasher statusStamps = path;
        statusStamps.add(static_cast<std::int64_t>(status->st_ctim.tv_sec));
        statusStamps.add(static_cast<std::int64_t>(status->st_ctim.tv_nsec));
        m_sums.layout += layout.value();
        m_sums.stamps += stamps.value();
        m_sums.statusStamps += statusStamps.value();
    }

    std::size_t m_rootLength;
    Sums m_sums;
};

} // namespace

std::uint64_t Fingerprint::hashValue() const {
    Hasher hasher;
    hasher.add(layout);
    hasher.add(stamps);
    return hasher.value();
}

Fingerprint fingerprint(const std::string& path, Stoppable stoppable, std::stop_token stop) {
    Fingerprint result;
    Tally tally(path.size());
    std::int64_t seen = 0;
    const bool finished = FileSizer::walk(path, [&](const FileSizer::WalkEntry& entry) {
        ++seen;
        if (stoppable == Stoppable::yes && stop.stop_requested()) {
            ++result.unreadable;
            return FileSizer::WalkAction::stop;
        }
        tally.look(entry, result);
        return FileSizer::WalkAction::descend;
    });
    if (!finished || seen == 0) {
        ++result.unreadable;
    }
    result.layout = static_cast<std::int64_t>(tally.sums().layout);
    result.stamps = static_cast<std::int64_t>(tally.sums().stamps);
    result.statusStamps = static_cast<std::int64_t>(tally.sums().statusStamps);
    return result;
}

} // namespace tarvik::model::FolderFingerprint
