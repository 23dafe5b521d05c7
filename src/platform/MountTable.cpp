#include "platform/MountTable.h"

#include <fstream>
#include <iterator>

namespace tarvik::platform::MountTable {

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

std::string decoded(std::string_view raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && isOctal(raw[i + 1]) && isOctal(raw[i + 2]) &&
            isOctal(raw[i + 3])) {
            text += static_cast<char>(((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) |
                                      (raw[i + 3] - '0'));
            i += 3;
        } else {
            text += raw[i];
        }
    }
    return text;
}

} // namespace

std::vector<std::string> pointsIn(std::string_view mountInfo) {
    std::vector<std::string> points;
    while (!mountInfo.empty()) {
        const std::size_t end = mountInfo.find('\n');
        const std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        std::size_t start = 0;
        for (int field = 0; field < 4 && start != std::string_view::npos; ++field) {
            start = line.find(' ', start);
            start = start == std::string_view::npos ? start : start + 1;
        }
        if (start == std::string_view::npos) {
            continue;
        }
        points.push_back(decoded(line.substr(start, line.find(' ', start) - start)));
    }
    return points;
}

std::vector<std::string> points() {
    std::ifstream file("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return pointsIn(text);
}

} // namespace tarvik::platform::MountTable
