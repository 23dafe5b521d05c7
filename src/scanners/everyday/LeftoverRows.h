#pragma once
// One leftovers row: the places of one removed application, measured, fingerprinted and looked
// through for personal data.

#include "model/CleanupItem.h"
#include "model/ScanContext.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners::LeftoverRows {

// The row of identifier with its places, or nothing when something in a place changed after
// cutoff (seconds since 1970), a place holds an unreadable entry, has vanished or can't be
// fingerprinted, or the stop was requested.
std::optional<model::CleanupItem> build(const std::string& identifier,
                                        const std::vector<std::string>& places,
                                        const model::ScanContext& context,
                                        std::int64_t cutoffSeconds, std::stop_token stop);

} // namespace tarvik::scanners::LeftoverRows
