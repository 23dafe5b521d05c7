#include "services/MountsInside.h"

#include "platform/DeviceID.h"
#include "platform/FolderIdentity.h"
#include "platform/ParallelWalk.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services::MountsInside {

bool isMountPoint(const std::string& path) {
    return platform::isMountRootAt(AT_FDCWD, path.c_str());
}

Mount below(const std::string& path, const std::stop_token& stop) {
    struct stat root {};
    if (::lstat(path.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) {
        return Mount::none;
    }
    const platform::DeviceID device = platform::DeviceID::of(root);
    platform::ParallelWalk walk(path, platform::ParallelWalk::defaultThreads(),
                                platform::ParallelWalk::kHelpAfter, stop);
    std::atomic<Mount> found{Mount::none};
    walk.run(
        [&](std::size_t, const platform::ParallelWalk::Entry& entry) {
            using Kind = platform::ParallelWalk::Kind;
            if (entry.kind == Kind::otherDeviceFolder || entry.kind == Kind::otherDeviceFile ||
                entry.kind == Kind::cycleFolder) {
                const bool isOtherDisk =
                    entry.status != nullptr && !device.isDeviceOf(*entry.status);
                Mount none = Mount::none;
                found.compare_exchange_strong(none,
                                              isOtherDisk ? Mount::otherDisk : Mount::ofThisDisk);
            }
            return platform::ParallelWalk::Action::descend;
        },
        [&](std::size_t, std::int64_t) { return found.load() != Mount::none; }, stop);
    return found.load();
}

} // namespace tarvik::services::MountsInside
