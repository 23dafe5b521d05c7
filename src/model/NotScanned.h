#pragma once
// What a scanner whose thread couldn't be started gives instead of its results.

#include "model/CategoryID.h"
#include "model/ScanOutput.h"

#include <vector>

namespace tarvik::model {

// Each of the scanner's categories empty, with a note that it wasn't scanned.
ScanResults notScannedResults(const std::vector<CategoryID>& categories);

} // namespace tarvik::model
