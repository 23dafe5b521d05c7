#pragma once
// The minimum size shown on every category screen: one setting shared by all of them, stored
// under "sizeFilter" as 0, 10, 100 or 1000 and read as 10 MB+ when missing or anything else.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

enum class SizeFilter { all = 0, tenMB = 10, hundredMB = 100, oneGB = 1000 };

// Every filter in the order the picker shows them.
const std::array<SizeFilter, 4>& allSizeFilters();
// The filter whose stored value is raw; nothing for any other integer.
std::optional<SizeFilter> sizeFilterFromRaw(std::int64_t raw);
std::int64_t rawValue(SizeFilter filter);
// The picker's segment label ("10 MB+").
QString title(SizeFilter filter);
// The smallest size, in decimal bytes, that the filter lets through.
std::int64_t minimumBytes(SizeFilter filter);

// The stored filter (10 MB+ when missing or invalid), and storing one for every screen.
SizeFilter storedSizeFilter(const app::AppModel& model);
void storeSizeFilter(app::AppModel& model, SizeFilter filter);

} // namespace tarvik::views
