#pragma once
// The JSON form in which the probe prints what a scan found: one object per category.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/Removal.h"
#include "model/ScanOutput.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tarvik::probe {

using Json = nlohmann::ordered_json;

// {"kind":...,"paths":[...]} plus what identifies a docker or simulator object.
Json removalJson(const model::Removal& removal);

// One found item; its safety is decided against home, the scan's home folder.
Json itemJson(const model::CleanupItem& item, const std::string& home);

// {"category":ID,"items":[...],"notes":[...],"summary":TEXT|null}
Json categoryJson(model::CategoryID category, const model::ScanOutput& output,
                  const std::string& home);

// One line of output; bytes that are not UTF-8 (file names may hold any) become U+FFFD.
std::string line(const Json& value);

} // namespace tarvik::probe
