#include "services/MoveWorkFolder.h"

#include "platform/TreeRemoval.h"

#include <cerrno>
#include <random>

#include <sys/stat.h>

namespace tarvik::services::MoveWorkFolder {

namespace {

std::string randomHex() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string text;
    for (int index = 0; index < 8; ++index) {
        text += "0123456789ABCDEF"[digit(device)];
    }
    return text;
}

} // namespace

std::string joined(const std::string& folder, const std::string& name) {
    return (folder.ends_with('/') ? folder : folder + "/") + name;
}

int create(const std::string& destination, std::string* path) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely; a few tries rule it out.
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        const std::string candidate = joined(destination, "Tarvik unfinished move " + randomHex());
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            *path = candidate;
            return 0;
        }
        error = errno;
    }
    return error;
}

platform::TreeRemoval::Result remove(const std::string& path) {
    return platform::TreeRemoval::remove(path);
}

} // namespace tarvik::services::MoveWorkFolder
