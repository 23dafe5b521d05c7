#pragma once
// The system's own words for an error number, as plain English messages give a reason.

#include <string>

namespace tarvik::platform {

// The system's English wording of error, the same in every locale, or "Error N" for a number
// the system has no words for.
std::string errorText(int error);

} // namespace tarvik::platform
