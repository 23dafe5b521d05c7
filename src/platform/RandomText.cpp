/*
 * Each digit draws 0 to 15 from std::random_device and indexes upper-case hex digits; a count of 0
 * or less gives empty text.
 */
#include "platform/RandomText.h"

#include <random>

namespace tarvik::platform {

std::string randomHexDigits(int count) {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "0123456789ABCDEF"[digit(device)];
    }
    return text;
}

} // namespace tarvik::platform
