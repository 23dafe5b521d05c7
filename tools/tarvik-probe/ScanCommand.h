#pragma once
// The probe's scan: the catalog's scanners over one home folder, one category per output line.

#include "ProbeOptions.h"

#include "model/ScanContext.h"
#include "model/Scanner.h"

#include <ostream>
#include <stop_token>
#include <thread>
#include <vector>

namespace tarvik::probe {

// Runs every scanner (or those filling options.categories), one thread each, and prints one
// line per category filled, in category order. With options.stopAfter, a stop is requested after
// that many seconds and a last line names the categories returned and those missing. The exit
// status: 0, or 2 when the home folder can't be used.
int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err);

// Requests stop after seconds, unless the returned timer itself is stopped first.
std::jthread stopTimer(double seconds, std::stop_source stop);

// The context a scan with these options runs in; home must be validated already.
model::ScanContext scanContext(const ProbeOptions& options, const std::string& home);

// Every scanner (or those filling categories) over context, one thread each; the results in
// catalog order.
std::vector<model::ScanResults> runScanners(const model::ScanContext& context,
                                            const std::vector<model::CategoryID>& categories,
                                            std::stop_token stop);

} // namespace tarvik::probe
