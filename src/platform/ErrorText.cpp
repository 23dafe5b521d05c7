#include "platform/ErrorText.h"

#include <cstring>

namespace tarvik::platform {

std::string errorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "Error " + std::to_string(error);
}

} // namespace tarvik::platform
