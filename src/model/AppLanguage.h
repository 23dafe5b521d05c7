#pragma once
// The interface-language override: the languages offered, the stored choice (read by the
// application at start-up, so a new choice takes effect after a restart) and the restart.

#include "platform/UserDefaults.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::model::AppLanguage {

struct Language {
    std::string_view code; // as the stored preference takes it, such as "pt-BR"
    std::string_view name; // the language's own name for itself; never translated
};

inline constexpr std::array<Language, 17> all = {{
    {"en", "English"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"fr", "Français"},
    {"id", "Bahasa Indonesia"},
    {"it", "Italiano"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt-BR", "Português (Brasil)"},
    {"tr", "Türkçe"},
    {"vi", "Tiếng Việt"},
    {"ru", "Русский"},
    {"uk", "Українська"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"zh-Hans", "简体中文"},
    {"zh-Hant", "繁體中文"},
}};

// The key under which the choice is stored: a list holding exactly one language code.
inline constexpr const char* kStoredKey = "AppleLanguages";

// The stored choice, read anew at each call: the first entry of the stored list; nothing when
// the key is missing, holds anything but a list of texts, or holds an empty list.
std::optional<std::string> chosen(const platform::UserDefaults& defaults);

// chosen() of this user's standard defaults file, read without writing it; nothing when there is
// no such file or it can't be read.
std::optional<std::string> standardChoice();

// Stores a one-element list with code, or removes the key for none ("same as the system").
// The running process keeps its language. False when the choice couldn't be saved.
bool choose(platform::UserDefaults& defaults, const std::optional<std::string>& code);

// The choice this process started with: read once, when the application creates it at
// start-up, and unchanged by later calls to choose(). A selection that differs from it means a
// restart is pending.
class LaunchChoice {
public:
    explicit LaunchChoice(const platform::UserDefaults& defaults);

    const std::optional<std::string>& value() const { return m_value; }

private:
    std::optional<std::string> m_value;
};

// The offered language the interface shows, by its code in all: the launch choice when its language
// is offered; else the first preferred language (a locale name such as "pt_BR.UTF-8" or "de") whose
// language is offered, Chinese by script or region ("zh_TW" gives "zh-Hant") and Portuguese as
// "pt-BR"; else "en".
std::string_view interfaceLanguage(const std::optional<std::string>& launchChoice,
                                   std::span<const std::string> preferred);

// The one argument the new instance of a relaunch gets, followed by this process's number: the
// new instance then waits for this one to quit instead of asking it to show its window.
inline constexpr std::string_view kReplacesArgument = "--replaces=";

// Starts a new instance of this program (the executable this process runs, by its absolute
// path, its one argument kReplacesArgument and this process's number, no shell) and then calls
// quit, which must ask the application to quit through its normal path (so its quit guard still
// applies). When the new instance can't be started, calls onFailure when one is given, and this
// process keeps running. Call on the main thread.
void relaunch(const std::function<void()>& quit, const std::function<void()>& onFailure);

// relaunch() with the program to start given.
void relaunch(const std::string& executable, const std::function<void()>& quit,
              const std::function<void()>& onFailure);

// The absolute path of the executable this process runs. After an update replaced that file,
// the path of the new file at the same place. Nothing when it can't be found.
std::optional<std::string> ownExecutable();

} // namespace tarvik::model::AppLanguage
