#include "model/AppLanguage.h"

#include "platform/ProcessInfo.h"
#include "platform/Spawn.h"

namespace tarvik::model::AppLanguage {

namespace {

// Starts path as a process of its own session, so that it shares neither this process's
// terminal signals nor its ignored signals, nor any descriptor beyond the standard three.
bool spawnNewInstance(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    platform::SpawnRequest request;
    request.executable = path;
    request.arguments = {path};
    request.isNewSession = true;
    return platform::spawnProcess(request).error == 0;
}

} // namespace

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
    return platform::ProcessInfo::runningExecutable();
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
