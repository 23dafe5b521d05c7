#pragma once
// Xcode archives among the rows of the Xcode category, relabelled from their property lists:
// grouped by app, the newest of each app marked, each detail telling version, build, when it
// was archived, whether it was uploaded and what removing it loses.

#include "model/CleanupItem.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::scanners::XcodeArchives {

// items with every archive row (a trash row whose first path lies in ".../Xcode/Archives/" and
// ends with ".xcarchive") replaced by its relabelled copy; other items, order and length are
// kept. Reads each archive's Info.plist (links refused, size capped).
std::vector<model::CleanupItem> label(std::vector<model::CleanupItem> items);

// "Jan 5, 2024 at 3:07 PM" in the local time zone: the abbreviated date with the shortened time.
std::string dateAndTime(std::chrono::system_clock::time_point time);

} // namespace tarvik::scanners::XcodeArchives
