#pragma once
// Old temporary files: what lay untouched for 3 days in the system's temporary folders and for
// 30 days in the user's own ones ("tmp", "temp", ... in the home folder), offered as whole old
// folders, the old loose files of one folder together, and single temporary simulator devices.

#include "model/Scanner.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class TemporaryScanner final : public model::Scanner {
public:
    // The paths of one future row.
    using Group = std::vector<std::string>;

    struct ClaudeCodeNames {
        std::string title;
        std::string detail;
        friend bool operator==(const ClaudeCodeNames&, const ClaudeCodeNames&) = default;
    };

    static constexpr int kSystemDays = 3;
    static constexpr int kHomeDays = 30;

    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::temporary};
    }
    // One output, under temporary: the rows largest first, no notes, and the summary. Every
    // target carries the quiet-for-a-day hint. Only entries the user owns are looked at.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The groups below root (never root itself) whose newest change lies strictly before now
    // less days. Hidden, "com.apple." and "NSIRD_" names, other owners' entries and symbolic
    // links are passed over; the walk enters recent folders down to three levels below root
    // and never enters an old folder, a simulator device or a folder of simulator devices.
    // After a stop nothing more counts as old.
    static std::vector<Group> oldEntries(const std::string& root, int days,
                                         std::chrono::system_clock::time_point now,
                                         std::stop_token stop = {});

    // A folder holding "device.plist" and a "data" folder.
    static bool isSimulatorDevice(const std::string& path);

    // The home folder's own temporary folders to walk, resolved, in name order: links are
    // passed over and a folder reached under two names (as on a disk that ignores case) is
    // listed once.
    static std::vector<std::string> homeTemporaryFolders(const std::string& home);

    // The title and detail of a row inside a Claude Code session folder ("tmp/claude-<number>");
    // nothing for any other path.
    static std::optional<ClaudeCodeNames> claudeCodeTemp(const std::string& path,
                                                         const std::string& home);
};

} // namespace tarvik::scanners
