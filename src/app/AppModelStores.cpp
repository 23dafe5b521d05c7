// What the model reads from and records into the settings and statistics stores.

#include "app/AppModel.h"

namespace tarvik::app {

// SEAM(settings): until the settings store lands, the home folder is the one scan folder and
// nothing is on the safe list.
std::vector<std::string> AppModel::scanRoots() const { return {m_environment.home}; }

std::set<std::string> AppModel::safeFolders() const { return {}; }

bool AppModel::isSafe(const model::CleanupItem&) const { return false; }

// SEAM(statistics): the scan summary is recorded once the statistics store lands.
void AppModel::recordScan(std::chrono::system_clock::time_point) {}

} // namespace tarvik::app
