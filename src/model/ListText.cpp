/*
 * Joins the words with the list separator that Text::localized gives in place of the comma and
 * space.
 */
#include "model/ListText.h"

#include "model/Text.h"

namespace tarvik::model {

std::string listText(const std::vector<std::string>& words) {
    return Text::joined(words, Text::localized(", ", "Between the names of a list, as in "
                                                     "“feature-a, feature-b, feature-c”"));
}

} // namespace tarvik::model
