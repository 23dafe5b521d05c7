#pragma once
// The probe's move: a scan as `scan` runs it, then one found item moved to another disk.

#include "ProbeOptions.h"

#include <ostream>

namespace tarvik::probe {

// Prints {"copied":N,"total":N} lines while the move copies, then one outcome line. The exit
// status: 0 when the item moved, 1 when the move failed, 2 when the home folder can't be used
// or no item has that identifier.
int runMove(const ProbeOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarvik::probe
