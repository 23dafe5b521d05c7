#pragma once
// The one rule for the home's known folders (~/Library/Caches, ~/.cache/huggingface/hub, ...)
// before their entries are listed as rows: a folder that is a symbolic link, or lies behind one,
// is passed over, or the scan would offer another place's entries (with a link to "/", the
// whole disk) as the home's own.

#include <string>

namespace tarvik::scanners {

// Whether path is home itself or a folder below it reached from home without passing a symbolic
// link: every piece after home is a real folder (lstat). False for anything outside home.
bool isKnownFolder(const std::string& home, const std::string& path);

} // namespace tarvik::scanners
