/*
 * Picks the interface language, stores and reads the user's choice, and restarts the program. A
 * choice goes through choose() into the defaults under kStoredKey and is read back by chosen().
 * interfaceLanguage maps the launch choice, then the preferred locales, onto the codes in all.
 * relaunch starts a new process with kReplacesArgument and this process's number, and asks this
 * one to quit only once that start succeeded.
 */
#include "model/AppLanguage.h"

#include "platform/Home.h"
#include "platform/ProcessInfo.h"
#include "platform/Spawn.h"
#include "platform/SystemInfo.h"

#include <algorithm>

#include <unistd.h>

namespace tarvik::model::AppLanguage {

namespace {

// Starts path as a process of its own session, so that it shares neither this process's
// terminal signals nor its ignored signals, nor any descriptor beyond the standard three, and
// lives on when this process quits.
bool spawnNewInstance(const std::string& path) {
    // Refusing a relative path also covers the empty path relaunch gets when ownExecutable() finds
    // nothing, which then leads to onFailure.
    if (path.empty() || path.front() != '/') {
        return false;
    }
    platform::SpawnRequest request;
    request.executable = path;
    // The first argument repeats the path as the program's own name, and the second becomes, for
    // example, "--replaces=4321".
    request.arguments = {path, std::string(kReplacesArgument) + std::to_string(::getpid())};
    request.isNewSession = true;
    request.lifetime = platform::SpawnRequest::Lifetime::outlivesThisProcess;
    return platform::spawnProcess(request).error == 0;
}

// The offered code for one locale name, or nothing when its language is not offered.
std::optional<std::string_view> offeredCode(const std::string& locale) {
    // An exact match comes first, so stored codes such as "pt-BR" or "zh-Hant" are taken as they
    // are.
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
        // The markers are found anywhere in the name, so "zh_TW" and "zh_HK.UTF-8" both give
        // "zh-Hant", and a plain "zh" gives "zh-Hans".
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
    // Nothing matched, so the first entry of all, "en", is used.
    return all.front().code;
}

std::optional<std::string> chosen(const platform::UserDefaults& defaults) {
    const auto list = defaults.stringList(kStoredKey);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    // Only the first entry counts; any later ones in the stored list are ignored.
    return list->front();
}

std::optional<std::string> standardChoice() {
    const std::string path =
        platform::JsonFileUserDefaults::standardPath(platform::homeDirectory());
    // With no standard path there is nothing to read, and no defaults object is made.
    if (path.empty()) {
        return std::nullopt;
    }
    return chosen(platform::JsonFileUserDefaults(path));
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
    // quit runs only after the new process started, so a failed start never ends this one.
    if (spawnNewInstance(executable)) {
        if (quit) {
            quit();
        }
    } else if (onFailure) {
        onFailure();
    }
}

} // namespace tarvik::model::AppLanguage
