#pragma once
// A look at a repository's index file without starting git: starting git costs more than
// reading the index, and most build folders hold no tracked file at all.

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::GitIndex {

// True when the index of the repository whose working folder is root (".git" a folder there)
// certainly lists no path equal to or below any of paths (relative to root): then "git ls-files"
// would list none of them either. False when it lists one, and whenever that can't be told
// without git: no index, a form this reader doesn't know whole (version 4, a split index,
// another hash), settings or variables that move the index or the working folder.
bool listsNoneOf(const std::string& root, const std::vector<std::string>& paths);

// The same question over the bytes of an index file (version 2 or 3, SHA-1 names).
bool listsNoneOf(std::string_view index, const std::vector<std::string>& paths);

} // namespace tarvik::scanners::GitIndex
