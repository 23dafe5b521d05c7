#include "model/AppLanguage.h"

#include "platform/SystemInfo.h"

#include <algorithm>
#include <climits>
#include <csignal>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace tarvik::model::AppLanguage {

namespace {

// Starts path as a process of its own session, with default signal handling and nothing
// blocked, so it does not share this process's terminal signals or ignored signals.
bool spawnNewInstance(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    std::string program = path;
    char* const arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int status =
        ::posix_spawn(&child, path.c_str(), nullptr, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    return status == 0;
}

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The offered code for one locale name, or nothing when its language is not offered.
std::optional<std::string_view> offeredCode(const std::string& locale) {
    const auto found = std::find_if(
        all.begin(), all.end(), [&](const Language& language) { return language.code == locale; });
    if (found != all.end()) {
        return found->code;
    }
    const auto code = platform::SystemInfo::languageCode(locale);
    if (!code) {
        return std::nullopt;
    }
    if (*code == "pt") {
        return "pt-BR";
    }
    if (*code == "zh") {
        const bool traditional =
            locale.find("Hant") != std::string::npos || locale.find("TW") != std::string::npos ||
            locale.find("HK") != std::string::npos || locale.find("MO") != std::string::npos;
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    for (const Language& language : all) {
        if (language.code == *code) {
            return language.code;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view interfaceLanguage(const std::optional<std::string>& launchChoice,
                                   std::span<const std::string> preferred) {
    if (launchChoice) {
        if (const auto code = offeredCode(*launchChoice)) {
            return *code;
        }
    }
    for (const std::string& locale : preferred) {
        if (const auto code = offeredCode(locale)) {
            return *code;
        }
    }
    return all.front().code;
}

std::optional<std::string> chosen(const platform::UserDefaults& defaults) {
    const auto list = defaults.stringList(kStoredKey);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return list->front();
}

bool choose(platform::UserDefaults& defaults, const std::optional<std::string>& code) {
    if (code) {
        return defaults.setValue(kStoredKey, platform::StringList{*code});
    }
    return defaults.remove(kStoredKey);
}

LaunchChoice::LaunchChoice(const platform::UserDefaults& defaults) : m_value(chosen(defaults)) {}

std::optional<std::string> ownExecutable() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    struct stat running {};
    if (length <= 0 || ::stat("/proc/self/exe", &running) != 0) {
        return std::nullopt;
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    struct stat onDisk {};
    if (::stat(path.c_str(), &onDisk) == 0 && isSameFile(onDisk, running)) {
        return path;
    }
    // The file was replaced (an update renamed a new one into place): the kernel names the old
    // one "<path> (deleted)", and the new program is at <path>.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
        if (::stat(path.c_str(), &onDisk) == 0 && S_ISREG(onDisk.st_mode)) {
            return path;
        }
    }
    return std::nullopt;
}

void relaunch(const std::function<void()>& quit, const std::function<void()>& onFailure) {
    relaunch(ownExecutable().value_or(std::string()), quit, onFailure);
}

void relaunch(const std::string& executable, const std::function<void()>& quit,
              const std::function<void()>& onFailure) {
    if (spawnNewInstance(executable)) {
        if (quit) {
            quit();
        }
    } else if (onFailure) {
        onFailure();
    }
}

} // namespace tarvik::model::AppLanguage
