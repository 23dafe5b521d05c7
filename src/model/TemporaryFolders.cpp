#include "model/TemporaryFolders.h"

#include "platform/FtsWalk.h"
#include "platform/Timestamps.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>

namespace tarvik::model::TemporaryFolders {

namespace {

constexpr long kEntryLimit = 200'000;

std::optional<std::string> resolved(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

} // namespace

std::optional<std::chrono::system_clock::time_point>
newestChange(const std::string& path, std::stop_token stop,
             std::chrono::system_clock::time_point now) {
    platform::FtsWalk walk(path);
    if (!walk.isOpen()) {
        return now;
    }
    std::int64_t newestFolder = 0;
    std::int64_t newestOther = 0;
    long entries = 0;
    while (const platform::WalkEntry* entry = walk.next()) {
        if (++entries > kEntryLimit || stop.stop_requested()) {
            return now;
        }
        if (entry->isUnreadable()) {
            return now;
        }
        const struct stat* status = entry->status;
        if (status == nullptr) {
            continue;
        }
        if (entry->kind == platform::WalkEntry::Kind::folder) {
            newestFolder = std::max<std::int64_t>(newestFolder, status->st_mtim.tv_sec);
        } else {
            newestOther = std::max<std::int64_t>(
                {newestOther, status->st_mtim.tv_sec, status->st_ctim.tv_sec});
        }
    }
    if (walk.end() == platform::FtsWalk::End::error || entries == 0) {
        return now;
    }
    const std::int64_t newest = newestOther > 0 ? newestOther : newestFolder;
    if (newest <= 0) {
        return std::nullopt;
    }
    return platform::saturatingDate(newest);
}

std::optional<std::string> userTempFolder() {
    const char* value = std::getenv("TMPDIR");
    return value == nullptr ? std::nullopt : resolved(value);
}

std::vector<std::string> systemRoots(const platform::SystemPaths& paths) {
    std::vector<std::string> roots;
    const auto add = [&roots](const std::optional<std::string>& root) {
        if (root && std::find(roots.begin(), roots.end(), *root) == roots.end()) {
            roots.push_back(*root);
        }
    };
    for (const std::string& root : paths.get(platform::SystemPaths::kTemporaryRoots)) {
        add(resolved(root));
    }
    add(userTempFolder());
    return roots;
}

} // namespace tarvik::model::TemporaryFolders
