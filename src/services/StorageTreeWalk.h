#pragma once
// One root of the storage analysis walked on several threads, with the result of the walk on
// one thread: what depends on the walk's order there (the first sighting of a hard-linked file,
// the order of equal-sized files and of large folders) is decided afterwards by each entry's
// place in its folder's listing.

#include "model/ScanProgress.h"
#include "services/StorageWalker.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

namespace tarvik::services::StorageAnalyzer {

// threads: 0 for as many as the machine has cores. See Walker::walk.
Partial walkTree(const Walker& walker, model::ScanProgress& progress, std::size_t threads,
                 const std::string& path, std::optional<StorageBucket> forced,
                 std::stop_token stop);

} // namespace tarvik::services::StorageAnalyzer
