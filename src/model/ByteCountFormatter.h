#pragma once
// Byte counts as the user reads them: decimal units, file style, zero written as a number.

#include <cstdint>
#include <string>
#include <utility>

namespace tarvik::model {

// "0 bytes", "1 byte", "999 bytes", "1 KB", "1.5 MB", "200 MB", "7.5 GB": no decimals for
// bytes and KB, one for MB, two for GB and above, trailing zeros dropped; a value that rounds
// up to 1,000 of a unit is written in the next unit.
std::string formatBytes(std::int64_t bytes);

// first and second as formatBytes() writes them, or, where the two would read alike although
// they differ ("10.25 GB" and "10.25 GB"), both in the unit of the larger with as many more
// decimals as it takes to tell them apart ("10.250001 GB" and "10.249999 GB").
std::pair<std::string, std::string> formatBytesApart(std::int64_t first, std::int64_t second);

} // namespace tarvik::model
