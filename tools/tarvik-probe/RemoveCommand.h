#pragma once
// The probe's removals: items found by a scan removed as a cleanup removes them, and the removal
// checks run on one path.

#include "ProbeOptions.h"

#include "model/ScanContext.h"
#include "scanners/developer/DockerScanState.h"
#include "services/Remover.h"

#include <memory>
#include <ostream>

namespace tarvik::probe {

// The removal engine as a cleanup of this run would use it: the scan's collaborators, the Docker
// record its scan left, the scan folders on other disks; with --now that moment is the present.
std::unique_ptr<services::Remover>
makeRemover(const model::ScanContext& context, const ProbeOptions& options,
            std::shared_ptr<const scanners::DockerScanState> dockerScanState);

// Scans as runScan does, then removes the items whose ids are the operands, one at a time, in
// operand order, and prints one line per id. With --now the removal checks take that moment as
// the present too. The exit status: 0, or 2 when the home folder can't be used.
int runRemove(const ProbeOptions& options, std::ostream& out, std::ostream& err);

// Records the operand as a scan would (a folder's fingerprint, a file's stamp), then times one
// run of the removal checks on it. The exit status: 0, 1 when the path can't be recorded, or 2
// when the home folder can't be used.
int runCheck(const ProbeOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarvik::probe
