/*
 * Resolves the home folder once per process, from $HOME, or from the password entry only when HOME
 * is unset, and applies validatedHome's checks to either.
 */
#include "platform/Home.h"

#include <climits>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace tarvik::platform {

std::string validatedHome(const std::string& candidate) {
    if (candidate.empty() || candidate.front() != '/') {
        return {};
    }
    char resolved[PATH_MAX];
    if (::realpath(candidate.c_str(), resolved) == nullptr) {
        return {};
    }
    std::string home(resolved);
    // realpath turns "/" and paths such as "/.." into "/", which is refused.
    if (home == "/" || home.empty() || home.back() == '/') {
        return {};
    }
    return home;
}

namespace {

std::string readHome() {
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment != nullptr) {
        // A HOME that is set but unusable gives an empty home; the password database is not tried
        // then.
        return validatedHome(fromEnvironment);
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return validatedHome(found->pw_dir);
    }
    return {};
}

} // namespace

const std::string& homeDirectory() {
    static const std::string home = readHome();
    return home;
}

} // namespace tarvik::platform
