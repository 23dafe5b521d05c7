#pragma once
// The probe's scan: the catalog's scanners over one home folder, one category per output line;
// and the AI-assistant question about one item the scan found.

#include "ProbeOptions.h"

#include "model/ScanContext.h"
#include "model/ScanOutput.h"
#include "model/Scanner.h"

#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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
// Requests stop after seconds, unless the returned timer itself is stopped first.
std::jthread stopTimer(double seconds, std::stop_source stop);

// The context a scan of options runs with, over home (validated).
model::ScanContext makeContext(const ProbeOptions& options, const std::string& home);

// The catalog's scanners in catalog order, or those that fill one of wanted.
std::vector<const model::Scanner*> chooseScanners(const std::vector<model::CategoryID>& wanted);

// Runs scanners at once, one thread each, and returns their results in their order.
std::vector<model::ScanResults> runScanners(const std::vector<const model::Scanner*>& scanners,
                                            const model::ScanContext& context,
                                            std::stop_token stop);

} // namespace tarvik::probe
