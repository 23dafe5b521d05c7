#pragma once
// What the screens show in the screenshot tour and the fit check: a scan of a home with a little
// of everything, its storage analysis, a list of large folders, a safe list with entries and the
// statistics of a few cleanups.

#include "app/AppEnvironment.h"
#include "model/CategoryID.h"
#include "model/RelativeDate.h"
#include "model/ScanOutput.h"
#include "services/StatsStore.h"
#include "services/StorageReport.h"

#include <string>
#include <vector>

namespace tarvik::app {
class AppModel;
}

namespace tarvik::testing {

// Outputs of a scan of a home at now: rows in three of every four categories, with sizes
// like a home's and detail lines as the scans write them (a path and a fact in the interface
// language); worktrees and duplicates in groups, Docker and simulator rows, the Trash as one row,
// a locked row and an Ask AI row.
model::ScanResults homeResults(const std::vector<model::CategoryID>& categories,
                               model::Clock::time_point now);

// An analysis of a home that holds a little of everything, made at date.
services::StorageReport storageReport(services::StatsStore::Date date);

// Makes the environment's storage analysis return storageReport of the moment it runs.
void analyzeLikeAHome(app::AppEnvironment& environment);

// An analysis made at date that found folders full of small files under home.
services::StorageReport largeFoldersReport(const std::string& home,
                                           services::StatsStore::Date date);

// Items and folders on the model's safe list, one with a name too long for a row.
void fillSafeList(app::AppModel& model);

// Statistics of a user of some weeks: cleanups, the last scan and one recent cleanup.
void storeStatistics(app::AppEnvironment& environment);

} // namespace tarvik::testing
