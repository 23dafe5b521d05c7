#pragma once
// How deep JSON text nests, found before parsing it: the parser takes seconds and much memory
// for a few megabytes of unclosed nesting, which no document of ours holds.

#include <string_view>

namespace tarvik::platform {

// Deeper than any document this application stores.
inline constexpr int kJsonDepthLimit = 64;

// Whether no array or object in text lies deeper than limit (the outermost is at depth 1).
// Brackets inside strings don't count; text that is not JSON may still pass.
bool nestsWithin(std::string_view text, int limit = kJsonDepthLimit);

} // namespace tarvik::platform
