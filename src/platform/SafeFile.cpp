/*
 * Reads a whole small file through the descriptor from DescriptorBudget::openToRead and checks
 * type and size with fstat on that descriptor, so the checks apply to the very file being read
 * rather than to whatever the path names later.
 */
#include "platform/SafeFile.h"

#include "platform/DescriptorBudget.h"
#include "platform/UniqueFd.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t cap) {
    UniqueFd fd(DescriptorBudget::openToRead(path.c_str()));
    if (!fd) {
        return std::nullopt;
    }
    struct stat status {};
    // With cap 10, a 12-byte file is refused here before any read; an 8-byte file that grows to 12
    // is refused at the read that crosses 10.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::size_t>(status.st_size) > cap) {
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read: the cap still holds.
        if (content.size() + static_cast<std::size_t>(n) > cap) {
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

} // namespace tarvik::platform
