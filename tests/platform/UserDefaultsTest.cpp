#include "platform/UserDefaults.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include <sys/stat.h>

namespace tarvik::platform {
namespace {

using testing::contentOf;
using testing::FixtureTree;

unsigned modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

Bytes everyByte() {
    Bytes bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

TEST(JsonFileUserDefaults, KeepsEveryKindOfValueAcrossInstancesInAPrivateFile) {
    FixtureTree tree;
    const std::string path = tree.path("config/Tarvik/defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        EXPECT_TRUE(defaults.setValue("scanRoots", StringList{"/home/a", "/media/b c"}));
        EXPECT_TRUE(defaults.setValue("empty", StringList{}));
        EXPECT_TRUE(defaults.setValue("name", std::string("Grüße \"quoted\"")));
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{100}));
        EXPECT_TRUE(defaults.setValue("lowest", std::numeric_limits<std::int64_t>::min()));
        EXPECT_TRUE(defaults.setValue("highest", std::numeric_limits<std::int64_t>::max()));
        EXPECT_TRUE(defaults.setValue("usageStats", everyByte()));
        for (std::size_t length = 0; length < 5; ++length) {
            EXPECT_TRUE(defaults.setValue("bytes" + std::to_string(length),
                                          Bytes(length, std::uint8_t{0xFB})));
        }
        EXPECT_TRUE(defaults.setValue("gone", std::string("soon")));
        EXPECT_TRUE(defaults.remove("gone"));
    }
    EXPECT_EQ(modeOf(tree.path("config/Tarvik")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("scanRoots"), (StringList{"/home/a", "/media/b c"}));
    EXPECT_EQ(again.stringList("empty"), StringList{});
    EXPECT_EQ(again.string("name"), "Grüße \"quoted\"");
    EXPECT_EQ(again.integer("sizeFilter"), 100);
    EXPECT_EQ(again.integer("lowest"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(again.integer("highest"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(again.bytes("usageStats"), everyByte());
    for (std::size_t length = 0; length < 5; ++length) {
        EXPECT_EQ(again.bytes("bytes" + std::to_string(length)), Bytes(length, std::uint8_t{0xFB}));
    }
    EXPECT_FALSE(again.value("gone"));
    // A value of one kind never reads as another.
    EXPECT_FALSE(again.string("scanRoots"));
    EXPECT_FALSE(again.stringList("name"));
    EXPECT_FALSE(again.bytes("name"));
    EXPECT_FALSE(again.integer("usageStats"));

    const std::string text = contentOf(path);
    EXPECT_NE(text.find("\"bytes2\": {\n        \"base64\": \"+/s=\"\n    }"), std::string::npos)
        << text;
    // Only the file itself is left in the folder: no temporary copies.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("config/Tarvik"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"defaults.json"});
}

TEST(JsonFileUserDefaults, ReadsAnUnusableFileAsEmptyAndLeavesItUntilTheNextWrite) {
    FixtureTree tree;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{\"AppleLanguages\": [\"de\""},
        {"an array", "[\"de\"]"},
        {"nothing", ""},
    };
    for (const auto& [what, content] : cases) {
        const std::string path = tree.fileWithContent(what + "/defaults.json", content);
        JsonFileUserDefaults defaults(path);
        EXPECT_FALSE(defaults.value("AppleLanguages")) << what;
        EXPECT_EQ(contentOf(path), content) << what;
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10})) << what;
        EXPECT_EQ(JsonFileUserDefaults(path).integer("sizeFilter"), 10) << what;
    }
}

// What exists but can't be read may hold the user's settings: it is never replaced, and every
// write says it wasn't saved while the value stays for this process.
TEST(JsonFileUserDefaults, AFileThatCantBeReadIsNeverReplaced) {
    FixtureTree tree;
    const std::string elsewhere = tree.fileWithContent("elsewhere.json", "{\"sizeFilter\": 1000}");
    const std::string linked = tree.symlink(elsewhere, "linked/defaults.json");
    const std::string folder = tree.folder("folder/defaults.json");
    for (const std::string& path : {linked, folder}) {
        JsonFileUserDefaults defaults(path);
        EXPECT_EQ(defaults.unreadableFile(), path);
        EXPECT_FALSE(defaults.integer("sizeFilter")) << "a link is not read through";
        EXPECT_FALSE(defaults.setValue("sizeFilter", std::int64_t{10})) << path;
        EXPECT_EQ(defaults.integer("sizeFilter"), 10) << path;
        EXPECT_FALSE(defaults.remove("sizeFilter")) << path;
    }
    EXPECT_EQ(contentOf(elsewhere), "{\"sizeFilter\": 1000}");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(JsonFileUserDefaults(tree.path("missing/defaults.json")).unreadableFile());
}

TEST(JsonFileUserDefaults, KeepsMembersOfOtherShapesButReadsThemAsMissing) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent(
        "defaults.json", R"({"mixed": ["a", 1], "fraction": 1.5, "huge": 18446744073709551615,
            "flag": true, "badBytes": {"base64": "a=bc"}, "moreThanBytes": {"base64": "", "x": 1}})");
    JsonFileUserDefaults defaults(path);
    for (const char* key : {"mixed", "fraction", "huge", "flag", "badBytes", "moreThanBytes"}) {
        EXPECT_FALSE(defaults.value(key)) << key;
    }
    ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{0}));
    const std::string text = contentOf(path);
    EXPECT_NE(text.find("\"fraction\": 1.5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"flag\": true"), std::string::npos) << text;
}

TEST(JsonFileUserDefaults, AWriteThatCantBeSavedSaysSoAndKeepsTheValueForThisProcess) {
    FixtureTree tree;
    tree.fileWithContent("blocker", "a file where a folder should be");
    JsonFileUserDefaults defaults(tree.path("blocker/Tarvik/defaults.json"));
    EXPECT_FALSE(defaults.setValue("AppleLanguages", StringList{"de"}));
    EXPECT_EQ(defaults.stringList("AppleLanguages"), StringList{"de"});
}

TEST(JsonFileUserDefaults, KeepsEveryWriteFromManyThreads) {
    FixtureTree tree;
    const std::string path = tree.path("defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < 4; ++thread) {
            writers.emplace_back([&defaults, thread] {
                for (std::int64_t i = 0; i < 10; ++i) {
                    defaults.setValue("key" + std::to_string(thread) + "." + std::to_string(i), i);
                }
            });
        }
    }
    const JsonFileUserDefaults again(path);
    for (int thread = 0; thread < 4; ++thread) {
        for (std::int64_t i = 0; i < 10; ++i) {
            EXPECT_EQ(again.integer("key" + std::to_string(thread) + "." + std::to_string(i)), i);
        }
    }
}

TEST(JsonFileUserDefaults, StandardPathFollowsXdgConfigHomeElseTheHomeFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string original = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/config/here/", 1);
    EXPECT_EQ(JsonFileUserDefaults::standardPath("/home/t"), "/config/here/Tarvik/defaults.json");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(JsonFileUserDefaults::standardPath("/home/t"),
              "/home/t/.config/Tarvik/defaults.json");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(JsonFileUserDefaults::standardPath("/home/t"),
              "/home/t/.config/Tarvik/defaults.json");
    EXPECT_EQ(JsonFileUserDefaults::standardPath(""), "");
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", original.c_str(), 1);
    }
}

TEST(MemoryUserDefaults, AnswersLikeTheFileStore) {
    MemoryUserDefaults defaults({{"AppleLanguages", std::string("de")}});
    EXPECT_FALSE(defaults.stringList("AppleLanguages"));
    EXPECT_EQ(defaults.string("AppleLanguages"), "de");
    EXPECT_TRUE(defaults.setValue("usageStats", Bytes{1, 2}));
    EXPECT_EQ(defaults.bytes("usageStats"), (Bytes{1, 2}));
    EXPECT_TRUE(defaults.remove("usageStats"));
    EXPECT_FALSE(defaults.value("usageStats"));
}

} // namespace
} // namespace tarvik::platform
