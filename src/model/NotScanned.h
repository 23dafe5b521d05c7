#pragma once
// What a scanner whose thread couldn't be started gives instead of its results, and what other
// work that couldn't start says.

#include "model/CategoryID.h"
#include "model/ScanOutput.h"

#include <string>
#include <vector>

namespace tarvik::model {

// The note of a category that wasn't scanned because the system couldn't start its work: a
// thread, or a tool for want of descriptors, processes or memory.
std::string notScannedNote();

// Each of the scanner's categories empty, with a note that it wasn't scanned.
ScanResults notScannedResults(const std::vector<CategoryID>& categories);

// The message for work that didn't start because the system couldn't start a thread for it.
std::string workNotStarted();

} // namespace tarvik::model
