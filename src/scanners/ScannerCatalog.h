#pragma once
// The fixed, ordered list of scanners a full scan runs.

#include "model/Scanner.h"

#include <memory>
#include <vector>

namespace tarvik::scanners {
class DockerScanState;
}

namespace tarvik::scanners::ScannerCatalog {

// Made once, on first use, never changed. Each scanner takes its fixed position.
const std::vector<std::unique_ptr<model::Scanner>>& all();

// What the catalog's Docker scanner records of each scan (host and time), made once; the removal
// engine reads the same object.
const std::shared_ptr<DockerScanState>& dockerScanState();

// The scanners whose categories include category, in catalog order.
std::vector<const model::Scanner*> scannersFor(model::CategoryID category);

} // namespace tarvik::scanners::ScannerCatalog
