#pragma once
// The probe's storage analysis: one home folder and the applications folders, one JSON line.

#include "ProbeOptions.h"

#include <ostream>

namespace tarvik::probe {

// Prints the report as {"totals":{BUCKET:BYTES},"diskUsed":N,"measured":N,
// "measuredWithFullDiskAccess":BOOL,"notes":[...],"largeFolders":[...],"folders":{BUCKET:[...]}}.
// Without --full-disk-access the access is probed as the application does. The exit status:
// 0, or 2 when the home folder can't be used.
int runStorage(const ProbeOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarvik::probe
