#pragma once
// The three safety labels every found item carries.

#include <array>
#include <string>

namespace tarvik::model {

enum class Safety { safe, askAI, risky };

const std::array<Safety, 3>& allSafetyLevels();
std::string title(Safety safety);   // the badge: "Safe", "Ask AI", "Risky"
std::string meaning(Safety safety); // the legend's short line
std::string help(Safety safety);    // the badge's tooltip

} // namespace tarvik::model
