#pragma once
// The user's home folder, from one validated source.

#include <string>

namespace tarvik::platform {

// The home folder resolved with realpath on first use and kept for the life of the
// process: absolute, not "/", without a trailing "/". Empty when $HOME (or the password
// database) gives nothing usable; callers treat an empty home as "nowhere".
const std::string& homeDirectory();

// The same rules applied to a given path; empty when it can't be used as a home folder.
std::string validatedHome(const std::string& candidate);

} // namespace tarvik::platform
