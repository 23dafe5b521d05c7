#include "model/ListText.h"

#include "model/Text.h"

namespace tarvik::model {

std::string listText(const std::vector<std::string>& words) {
    const std::string between = Text::localized(
        ", ", "Between the names of a list, as in “feature-a, feature-b, feature-c”");
    std::string out;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0) {
            out += between;
        }
        out += words[index];
    }
    return out;
}

} // namespace tarvik::model
