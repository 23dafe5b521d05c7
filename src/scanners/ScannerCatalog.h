#pragma once
// The fixed, ordered list of scanners a full scan runs.

#include <memory>
#include <vector>

#include "model/Scanner.h"

namespace tarvik::scanners::ScannerCatalog {

// Made once, on first use, never changed. Each scanner takes its fixed position.
const std::vector<std::unique_ptr<model::Scanner>>& all();

// The scanners whose categories include category, in catalog order.
std::vector<const model::Scanner*> scannersFor(model::CategoryID category);

} // namespace tarvik::scanners::ScannerCatalog
