#pragma once
// Byte counts as the user reads them: decimal units, file style, zero written as a number.

#include <cstdint>
#include <string>

namespace tarvik::model {

// "0 bytes", "1 byte", "999 bytes", "1 KB", "1.5 MB", "200 MB", "7.5 GB": no decimals for
// bytes and KB, one for MB, two for GB and above, trailing zeros dropped; a value that rounds
// up to 1,000 of a unit is written in the next unit.
std::string formatBytes(std::int64_t bytes);

} // namespace tarvik::model
