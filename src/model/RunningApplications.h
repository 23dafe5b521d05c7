#pragma once
// This machine's running applications, with bundle identifiers and names read from each
// bundle's Info.plist.

#include "platform/RunningApps.h"

#include <memory>

namespace tarvik::model {

std::shared_ptr<const platform::RunningApps> systemRunningApps();

} // namespace tarvik::model
