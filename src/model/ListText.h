#pragma once
// Lists of words as the interface language writes them.

#include <string>
#include <vector>

namespace tarvik::model {

// The words joined by the interface language's mark between the names of a list ("a, b, c";
// "a、b、c" in Japanese and Chinese).
std::string listText(const std::vector<std::string>& words);

} // namespace tarvik::model
