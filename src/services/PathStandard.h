#pragma once
// Path standardizing, done on the text alone: nothing on disk is looked at.

#include <string>
#include <string_view>

namespace tarvik::services {

// An absolute path with empty and "." pieces dropped, each ".." taking back the piece before
// it (above "/" it stays at "/"), and no trailing "/"; "/" stays "/". A path that is not
// absolute ("~" included: it is a name here, not the home folder) gives an empty text.
std::string standardizedPath(std::string_view path);

} // namespace tarvik::services
