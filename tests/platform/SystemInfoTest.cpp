/*
 * Checks how SystemInfo turns os-release text into a system name and locale settings into language
 * codes and an ordered language list. The last test sets LANGUAGE, LC_ALL, LC_MESSAGES and LANG
 * for the whole process and leaves them set.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

TEST(SystemInfo, NamesTheSystemFromOsRelease) {
    // Each pair is os-release text and its expected name. NAME and VERSION_ID are joined with a
    // space even when PRETTY_NAME is present, commented lines are skipped, escaped quotes are
    // unescaped and the tab dropped, and text without NAME gives no name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\nID=debian\n",
         "Debian GNU/Linux 12"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\nPRETTY_NAME=\"Arch Linux\"\n", "Arch Linux"},
        {"NAME=\"Some\"\n# VERSION_ID=9\n", "Some"},
        {"NAME=\"Odd \\\"quoted\\\"\tname\"\nVERSION_ID=1\n", "Odd \"quoted\"name 1"},
        {"ID=unknown\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        EXPECT_EQ(SystemInfo::osReleaseName(content), expected) << content;
    }
    // This reads the real machine, so it only requires a nonempty name on one line.
    const auto system = SystemInfo::operatingSystem();
    EXPECT_FALSE(system.name.empty());
    EXPECT_EQ(system.name.find('\n'), std::string::npos);
}

TEST(SystemInfo, LanguageCodesAndPreferredLanguages) {
    EXPECT_EQ(SystemInfo::languageCode("fr_FR.UTF-8"), "fr");
    EXPECT_EQ(SystemInfo::languageCode("zh-Hans"), "zh");
    EXPECT_EQ(SystemInfo::languageCode("DE"), "de");
    EXPECT_EQ(SystemInfo::languageCode("ast_ES"), "ast");
    EXPECT_EQ(SystemInfo::languageCode("C"), std::nullopt);
    // A digit in the code makes it no language.
    EXPECT_EQ(SystemInfo::languageCode("e1_X"), std::nullopt);

    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and a LANGUAGE list comes first: fr:en
    // with LANG de_DE.UTF-8 gives fr, en, de_DE.UTF-8.
    const std::vector<Case> cases = {
        {"", "", "", "de_DE.UTF-8", {"de_DE.UTF-8"}},
        {"fr:en", "", "", "de_DE.UTF-8", {"fr", "en", "de_DE.UTF-8"}},
        {"", "", "it_IT.UTF-8", "de_DE.UTF-8", {"it_IT.UTF-8"}},
        {"", "pl_PL", "it_IT.UTF-8", "de_DE.UTF-8", {"pl_PL"}},
        // LANGUAGE applies in the UTF-8 C locale, not in the plain one or without any locale,
        // as for the system's own programs.
        {"fr", "", "", "C.UTF-8", {"fr"}},
        {"ru:de", "C.utf8", "", "pl_PL.UTF-8", {"ru", "de"}},
        {"", "", "", "C.UTF-8", {}},
        {"fr", "", "", "C", {}},
        {"fr", "", "", "POSIX", {}},
        {"fr", "C", "", "de_DE.UTF-8", {}},
        {"fr", "", "", "", {}},
        {"", "", "", "", {}},
    };
    // A variable set to an empty string counts as unset.
    for (const Case& test : cases) {
        ::setenv("LANGUAGE", test.language, 1);
        ::setenv("LC_ALL", test.all, 1);
        ::setenv("LC_MESSAGES", test.messages, 1);
        ::setenv("LANG", test.lang, 1);
        EXPECT_EQ(SystemInfo::preferredLanguages(), test.expected) << test.language << test.lang;
    }
}

} // namespace
} // namespace tarvik::platform
