#pragma once
// The probe's scan: the catalog's scanners over one home folder, one category per output line;
// and the AI-assistant question about one item the scan found.

#include "ProbeOptions.h"

#include <ostream>

namespace tarvik::probe {

// Runs every scanner (or those filling options.categories), one thread each, and prints one
// line per category filled, in category order. With options.stopAfter, a stop is requested after
// that many seconds and a last line names the categories returned and those missing. The exit
// status: 0, or 2 when the home folder can't be used.
int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err);

// Scans as runScan does, then prints the AI-assistant question about the item whose identifier
// is the one operand, found in the first category (in category order) that holds it. The exit
// status: 0, 1 when no category holds the item, or 2 when the home folder can't be used.
int runAsk(const ProbeOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarvik::probe
