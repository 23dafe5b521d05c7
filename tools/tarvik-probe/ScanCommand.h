#pragma once
// The probe's scan: the catalog's scanners over one home folder, one category per output line.

#include "ProbeOptions.h"

#include <ostream>

namespace tarvik::probe {

// Runs every scanner (or those filling options.categories), one thread each, and prints one
// line per category filled, in category order. With options.stopAfter, a stop is requested after
// that many seconds and a last line names the categories returned and those missing. The exit
// status: 0, or 2 when the home folder can't be used.
int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarvik::probe
