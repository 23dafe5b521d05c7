/*
 * Tests UserDirectories, which reads user-dirs.dirs lines into a map from folder key to absolute
 * path and then lays environment variables and that file over SystemPaths' standard folders. parse
 * is checked alone against many line forms. apply is checked through applied(), which starts from
 * SystemPaths::standard, lets apply read variables through Environment's lookup callback, and
 * returns the first download and desktop folders. The expected order is: an absolute variable
 * first, then the file, then the standard folder.
 */
#include "platform/UserDirectories.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

using Folders = std::map<std::string, std::string>;

TEST(UserDirectories, ParsesTheLinesOfUserDirsDirs) {
    const std::string home = "/home/t";
    // Each case pairs file text with the map parse should return, with "/home/t" put in for $HOME.
    // Backslash escapes of ", \, $ and ` give the plain character, and an escaped \$HOME stays as
    // text. For a worked case, "$HOME//Downloads/./" gives /home/t/Downloads: repeated slashes and
    // "." parts are dropped, but ".." is kept as written. When a key appears twice, the later line
    // wins.
    const std::vector<std::pair<std::string, Folders>> cases = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", {{"DOWNLOAD", "/home/t/Téléchargements"}}},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n",
         {{"DESKTOP", "/home/t/Рабочий стол"}, {"DOWNLOAD", "/home/t/Загрузки"}}},
        {" \tXDG_DOWNLOAD_DIR = \"/srv/downloads\"\r\n", {{"DOWNLOAD", "/srv/downloads"}}},
        // The desktop's way of turning a folder off: the home folder itself.
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"$HOME\"\n",
         {{"DOWNLOAD", "/home/t"}, {"DESKTOP", "/home/t"}}},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\\\ \\$HOME \\`c\\`\"\n",
         {{"DOWNLOAD", "/home/t/a \"b\" \\ $HOME `c`"}}},
        {"XDG_DOWNLOAD_DIR=\"$HOME//Downloads/./\"\n", {{"DOWNLOAD", "/home/t/Downloads"}}},
        {"XDG_DOWNLOAD_DIR=\"$HOME/../other\"\n", {{"DOWNLOAD", "/home/t/../other"}}},
        {"XDG_DOWNLOAD_DIR=\"$HOME/First\"\nXDG_DOWNLOAD_DIR=\"$HOME/Second\"\n",
         {{"DOWNLOAD", "/home/t/Second"}}},
        // Not in the file's form: skipped.
        {"# XDG_DOWNLOAD_DIR=\"$HOME/commented\"\n"
         "XDG_DOWNLOAD_DIR=\"Downloads\"\n"
         "XDG_DOWNLOAD_DIR=$HOME/unquoted\n"
         "XDG_DOWNLOAD_DIR=\"\\$HOME/escaped\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOMEwork/x\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n"
         "XDG_DOWNLOAD_DIR\n"
         "XDG__DIR=\"/x\"\n"
         "DOWNLOAD_DIR=\"/x\"\n"
         "XDG_DOWNLOAD_PATH=\"/x\"\n"
         "export XDG_DOWNLOAD_DIR=\"/x\"\n",
         {}},
        {"", {}},
    };
    // Streaming the text into the failure message shows which input failed.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(UserDirectories::parse(text, home), expected) << text;
    }
}

struct Environment {
    std::map<std::string, std::string> values;
    UserDirectories::Variable lookup() const {
        // The closure holds its own copy of the map, so the callback doesn't depend on the
        // Environment object living on.
        return [values = values](const std::string& name) -> std::optional<std::string> {
            const auto found = values.find(name);
            if (found == values.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
};

std::pair<std::string, std::string> applied(const std::string& home,
                                            const Environment& environment) {
    SystemPaths paths = SystemPaths::standard(home);
    UserDirectories::apply(paths, home, environment.lookup());
    // at(0) takes the first folder listed under each key, and it throws if apply left that list
    // empty.
    return {paths.get(SystemPaths::kDownloads).at(0), paths.get(SystemPaths::kDesktop).at(0)};
}

TEST(UserDirectories, TheVariableComesFirstThenTheFileThenTheStandardFolders) {
    testing::FixtureTree tree;
    const std::string home = tree.folder("home");
    // With no file and no variables, the result is home/Downloads and home/Desktop.
    EXPECT_EQ(applied(home, {}), std::pair(home + "/Downloads", home + "/Desktop"));

    tree.fileWithContent("home/.config/user-dirs.dirs",
                         "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    // The file under home/.config replaces only the key it names, so the desktop keeps its
    // standard folder.
    EXPECT_EQ(applied(home, {}), std::pair(home + "/Téléchargements", home + "/Desktop"));

    // XDG_CONFIG_HOME names the folder of the file when it is absolute.
    tree.fileWithContent("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    // An absolute XDG_CONFIG_HOME moves the lookup to config/user-dirs.dirs. The file in
    // home/.config is then not read, so downloads goes back to the standard folder.
    EXPECT_EQ(applied(home, {{{"XDG_CONFIG_HOME", tree.path("config")}}}),
              std::pair(home + "/Downloads", home + "/Bureau"));
    // A relative XDG_CONFIG_HOME is ignored, and the lookup falls back to home/.config.
    EXPECT_EQ(applied(home, {{{"XDG_CONFIG_HOME", "config"}}}),
              std::pair(home + "/Téléchargements", home + "/Desktop"));

    // An absolute variable wins over the file; any other value is no value.
    EXPECT_EQ(applied(home, {{{"XDG_DOWNLOAD_DIR", "/srv/dl/"}, {"XDG_DESKTOP_DIR", "Desk"}}}),
              std::pair(std::string("/srv/dl"), home + "/Desktop"));
    // An empty variable counts as unset, so the file's folder stays in force. In the case before
    // it, "/srv/dl/" came back without its trailing slash, and the relative "Desk" was ignored.
    EXPECT_EQ(applied(home, {{{"XDG_DOWNLOAD_DIR", ""}}}),
              std::pair(home + "/Téléchargements", home + "/Desktop"));

    // A file that is not a regular one names nothing.
    tree.folder("other/user-dirs.dirs");
    // A folder named user-dirs.dirs yields no entries. The lookup also doesn't fall back to
    // home/.config, since downloads shows the standard folder and not Téléchargements.
    EXPECT_EQ(applied(home, {{{"XDG_CONFIG_HOME", tree.path("other")}}}),
              std::pair(home + "/Downloads", home + "/Desktop"));
}

} // namespace
} // namespace tarvik::platform
