#pragma once
// Fixtures more than one group of shots shows.

#include "app/AppEnvironment.h"
#include "services/StatsStore.h"
#include "services/StorageReport.h"

namespace tarvik::tour {

// An analysis of a home that holds a little of everything, made at date.
services::StorageReport storageReport(services::StatsStore::Date date);

// Makes the environment's storage analysis return storageReport of the moment it runs.
void analyzeLikeAHome(app::AppEnvironment& environment);

} // namespace tarvik::tour
