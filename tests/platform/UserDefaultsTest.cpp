#include "platform/UserDefaults.h"

#include "platform/UniqueFd.h"
#include "support/FixtureTree.h"
#include "support/HangGuard.h"
#include "support/Occurrences.h"
#include "support/ScopedRaceHook.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::contentOf;
using testing::FixtureTree;
using testing::kHangGuard;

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
    EXPECT_EQ(modeOf(path + ".lock"), 0600u);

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
    // Only the file itself and the writers' lock are left in the folder: no temporary copies.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("config/Tarvik"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
}

// 2026-12-15 19:30:05 UTC.
const auto kSetAsideTime =
    std::chrono::system_clock::time_point(std::chrono::seconds(1'797'363'005));
const std::string kSetAsideSuffix = ".unreadable-2026-12-15T19-30-05Z";

JsonFileUserDefaults::Clock setAsideClock() {
    return [] { return kSetAsideTime; };
}

std::string nested(const std::string& open, std::size_t bytes, const std::string& close = {}) {
    std::string text;
    std::string closing;
    while (text.size() < bytes) {
        text += open;
        closing += close;
    }
    return text + closing;
}

// Every write takes the lock beside the file, which stays.
const std::string kLockName = "defaults.json.lock";

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Holds a lock of the file at path (a byte of its lock file) on an open file description of its
// own, as another process would; the lock goes with the object.
UniqueFd holdByte(const std::string& path, off_t byte) {
    UniqueFd held(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_TRUE(held);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    EXPECT_EQ(::fcntl(held.get(), F_OFD_SETLK, &range), 0);
    return held;
}

// The writers' lock.
UniqueFd holdLock(const std::string& path) {
    return holdByte(path, 0);
}

// The turn of the writers who gave up on the lock, held as one of them holds it while it saves.
UniqueFd holdTurn(const std::string& path) {
    return holdByte(path, 1);
}

// A document that can't be read as a whole holds what the user made (a safe list, scan folders):
// it reads as empty defaults, stays as it is until the first write, and that write moves it
// aside, byte for byte, before it writes the new file. Later writes leave it alone.
TEST(JsonFileUserDefaults, AnUnusableDocumentIsSetAsideByTheFirstWrite) {
    FixtureTree tree;
    std::string garbage;
    for (int index = 0; garbage.size() < 4096; ++index) {
        garbage += static_cast<char>((index * 131 + 7) % 256);
    }
    const std::string tooLarge =
        "{\"safeFolders\": [\"" + std::string(JsonFileUserDefaults::kFileSizeLimit, 'a') + "\"]}";
    struct Case {
        std::string what;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"garbage", garbage},
        {"truncated", R"({"safeFolders": ["/home/u/Keep"], "scanRoots": ["/med)"},
        {"deep nesting", nested("{\"a\":", 10 * 1024 * 1024)},
        {"array", R"(["/home/u/Keep"])"},
        {"too large", tooLarge},
        {"too deep", "{\"a\": " + nested("[", JsonFileUserDefaults::kDepthLimit, "]") + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tree.fileWithContent(c.what + "/defaults.json", c.content);
        JsonFileUserDefaults defaults(path, {}, setAsideClock());
        EXPECT_FALSE(defaults.value("safeFolders"));
        EXPECT_FALSE(defaults.setAsideFile());
        EXPECT_FALSE(defaults.unreadableFile());
        EXPECT_EQ(contentOf(path), c.content);

        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        const std::string aside = path + kSetAsideSuffix;
        EXPECT_EQ(defaults.setAsideFile(), aside);
        EXPECT_TRUE(defaults.droppedMembers().empty());
        EXPECT_EQ(contentOf(aside), c.content);
        EXPECT_EQ(JsonFileUserDefaults(path).integer("sizeFilter"), 10);
        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{20}));
        EXPECT_EQ(JsonFileUserDefaults(path).integer("sizeFilter"), 20);
        EXPECT_EQ(namesIn(tree.path(c.what)),
                  (std::vector<std::string>{"defaults.json", kLockName,
                                            "defaults.json" + kSetAsideSuffix}));
    }
}

// A member the check can't use (statistics past their bounds) costs only that member: the rest
// is read and written again, and the file as it was is kept beside the new one.
TEST(JsonFileUserDefaults, AMemberTheCheckRefusesIsLeftOutAndTheRestKept) {
    FixtureTree tree;
    const auto poisonless = [](const UserDefaults& values) {
        return values.integer("poison") ? std::vector<std::string>{"poison"}
                                        : std::vector<std::string>{};
    };
    const std::string stored =
        R"({"safeFolders": ["/home/u/Keep"], "scanRoots": ["/media/disk"], "poison": 1})";
    const std::string path = tree.fileWithContent("defaults.json", stored);
    JsonFileUserDefaults defaults(path, poisonless, setAsideClock());
    EXPECT_EQ(defaults.stringList("safeFolders"), StringList{"/home/u/Keep"});
    EXPECT_EQ(defaults.stringList("scanRoots"), StringList{"/media/disk"});
    EXPECT_FALSE(defaults.value("poison"));
    EXPECT_FALSE(defaults.setAsideFile());
    EXPECT_TRUE(defaults.droppedMembers().empty()) << "nothing is set aside before a write";
    EXPECT_EQ(contentOf(path), stored);

    ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    EXPECT_EQ(defaults.setAsideFile(), path + kSetAsideSuffix);
    EXPECT_EQ(defaults.droppedMembers(), StringList{"poison"});
    EXPECT_EQ(contentOf(path + kSetAsideSuffix), stored);
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("safeFolders"), StringList{"/home/u/Keep"});
    EXPECT_EQ(again.stringList("scanRoots"), StringList{"/media/disk"});
    EXPECT_EQ(again.integer("sizeFilter"), 10);
    EXPECT_FALSE(again.value("poison"));
}

// Only the file that was read is set aside. One that took its place before the first write
// (another program's save, a copy the user put back, an edit in place) is read again instead:
// its values replace those read before, the write goes over them, and it is set aside only if it
// too can't be used. A file that went away leaves the values read before.
TEST(JsonFileUserDefaults, AFileReplacedAfterReadingIsReadAgainNotSetAside) {
    const std::string damaged = R"({"safeFolders": ["/home/u/Old"], "poison": 1})";
    const std::string good = R"({"safeFolders": ["/home/u/New"]})";
    const std::string alsoDamaged = R"({"safeFolders": ["/home/u/Other"], "poison": 2})";
    const auto poisonless = [](const UserDefaults& values) {
        return values.integer("poison") ? std::vector<std::string>{"poison"}
                                        : std::vector<std::string>{};
    };
    struct Case {
        std::string what;
        // Changes the file at path after it was read.
        std::function<void(FixtureTree&, const std::string& path)> replace;
        std::optional<std::string> safeFolder; // read after the write
        std::optional<std::string> setAside;   // the content kept beside
    };
    const auto replaceWith = [](const std::string& content) {
        return [content](FixtureTree& tree, const std::string& path) {
            // Written elsewhere and renamed over it, as an editor or another program saves.
            const std::string fresh = tree.fileWithContent("fresh.json", content);
            ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
        };
    };
    const std::vector<Case> cases = {
        {"by a good file", replaceWith(good), "/home/u/New", std::nullopt},
        {"by another damaged file", replaceWith(alsoDamaged), "/home/u/Other", alsoDamaged},
        {"in place",
         [&](FixtureTree&, const std::string& path) {
             std::ofstream(path, std::ios::trunc) << good;
         },
         "/home/u/New", std::nullopt},
        {"by nothing",
         [](FixtureTree&, const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); },
         "/home/u/Old", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree;
        const std::string path = tree.fileWithContent("config/defaults.json", damaged);
        JsonFileUserDefaults defaults(path, poisonless, setAsideClock());
        ASSERT_EQ(defaults.timesRead(), 1);
        ASSERT_NO_FATAL_FAILURE(c.replace(tree, path));

        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        const auto folders = defaults.stringList("safeFolders");
        EXPECT_EQ(folders, StringList{*c.safeFolder});
        EXPECT_EQ(defaults.timesRead(), c.what == "by nothing" ? 1 : 2);
        const JsonFileUserDefaults again(path);
        EXPECT_EQ(again.stringList("safeFolders"), folders);
        EXPECT_EQ(again.integer("sizeFilter"), 10);
        EXPECT_FALSE(again.value("poison"));
        if (c.setAside) {
            ASSERT_EQ(defaults.setAsideFile(), path + kSetAsideSuffix);
            EXPECT_EQ(contentOf(path + kSetAsideSuffix), *c.setAside);
            EXPECT_EQ(namesIn(tree.path("config")),
                      (StringList{"defaults.json", kLockName, "defaults.json" + kSetAsideSuffix}));
        } else {
            EXPECT_FALSE(defaults.setAsideFile());
            EXPECT_EQ(namesIn(tree.path("config")), (StringList{"defaults.json", kLockName}));
        }
    }
}

std::string replacedIn(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct FileTimes {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};

FileTimes modifiedAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// An edit that adds entry to a list once.
UserDefaults::Edit adding(std::string entry) {
    return
        [entry](std::optional<UserDefaults::Value> current) -> std::optional<UserDefaults::Value> {
            StringList list;
            if (const auto* held = current ? std::get_if<StringList>(&*current) : nullptr) {
                list = *held;
            }
            if (std::find(list.begin(), list.end(), entry) != list.end()) {
                return std::nullopt;
            }
            list.push_back(entry);
            return list;
        };
}

// Written elsewhere and renamed over it, as an editor or another program saves.
void saveByRename(FixtureTree& tree, const std::string& path, const std::string& content) {
    const std::string fresh = tree.fileWithContent("fresh.json", content);
    ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
}

// Rewritten in the same file, to the same size and within the same second as what was there:
// only the nanoseconds of its modification time tell it from what this process wrote.
void editInPlace(FixtureTree& tree, const std::string& path, const std::string& content) {
    ASSERT_EQ(contentOf(path).size(), content.size());
    const FileTimes before = modifiedAt(path);
    std::ofstream(path, std::ios::in | std::ios::out) << content;
    tree.setModified(path.substr(tree.root().size() + 1), before.seconds,
                     (before.nanoseconds + 1) % 1'000'000'000);
}

// What the user saves while Tarvik runs (with an editor that renames its copy over the file, or
// one that rewrites it in place) is what the next write starts from: only the key that write
// changes goes on top, and reading gives the user's values too. A file that is still the one
// read or written is not read again.
TEST(JsonFileUserDefaults, AWriteKeepsWhatTheUserSavedSinceItWasReadOrWritten) {
    struct Case {
        std::string what;
        std::function<void(FixtureTree&, const std::string& path, const std::string& content)> save;
    };
    for (const Case& c : {Case{"renamed over it", saveByRename}, Case{"in place", editInPlace}}) {
        SCOPED_TRACE(c.what);
        FixtureTree tree;
        const std::string path = tree.fileWithContent(
            "config/defaults.json", R"({"safeFolders": ["/home/u/Old"], "scanRoots": ["/a"]})");
        JsonFileUserDefaults defaults(path);
        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{20}));
        EXPECT_EQ(defaults.timesRead(), 1) << "its own write is not someone else's";

        const std::string edited =
            replacedIn(replacedIn(contentOf(path), "/home/u/Old", "/home/u/New"), "20", "30");
        ASSERT_NO_FATAL_FAILURE(c.save(tree, path, edited));
        ASSERT_TRUE(defaults.setValue("scanRoots", StringList{"/b"}));
        EXPECT_EQ(defaults.timesRead(), 2);
        EXPECT_EQ(defaults.stringList("safeFolders"), StringList{"/home/u/New"});
        EXPECT_EQ(defaults.integer("sizeFilter"), 30);
        EXPECT_EQ(defaults.stringList("scanRoots"), StringList{"/b"});
        const JsonFileUserDefaults again(path);
        EXPECT_EQ(again.stringList("safeFolders"), StringList{"/home/u/New"});
        EXPECT_EQ(again.integer("sizeFilter"), 30);
        EXPECT_EQ(again.stringList("scanRoots"), StringList{"/b"});

        ASSERT_TRUE(defaults.remove("scanRoots"));
        EXPECT_EQ(defaults.timesRead(), 2);
        EXPECT_FALSE(JsonFileUserDefaults(path).value("scanRoots"));
        EXPECT_EQ(namesIn(tree.path("config")), (StringList{"defaults.json", kLockName}));
    }
}

// A file made where there was none when the values were read is the user's too.
TEST(JsonFileUserDefaults, AWriteKeepsAFileMadeSinceNoneWasRead) {
    FixtureTree tree;
    const std::string path = tree.path("config/defaults.json");
    JsonFileUserDefaults defaults(path);
    tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/Made"]})");
    ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    EXPECT_EQ(defaults.stringList("safeFolders"), StringList{"/home/u/Made"});
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("safeFolders"), StringList{"/home/u/Made"});
    EXPECT_EQ(again.integer("sizeFilter"), 10);
}

// A change that couldn't be saved is still this process's own: when the file it was to go to
// is replaced before the next write, that change goes on top of the new file with the next one,
// and every other key takes the new file's value.
TEST(JsonFileUserDefaults, AChangeNotYetSavedGoesOnTopOfTheFileThatReplacedIt) {
    FixtureTree tree;
    const std::string folder = tree.folder("config");
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/Old"]})");
    const std::string fresh =
        tree.fileWithContent("fresh.json", R"({"safeFolders": ["/home/u/New"], "sizeFilter": 1})");
    // Owned by the unprivileged user, so that it alone decides whether the folder takes a file.
    if (testing::isRoot()) {
        for (const std::string& entry : {tree.root(), folder, path, fresh}) {
            ASSERT_EQ(::lchown(entry.c_str(), 65534, 65534), 0) << entry;
        }
    }
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        JsonFileUserDefaults defaults(path);
        if (::chmod(folder.c_str(), 0500) != 0) {
            return std::string("can't close the folder");
        }
        if (defaults.setValue("sizeFilter", std::int64_t{10}) ||
            defaults.change("safeFolders", adding("/home/u/Mine"))) {
            return std::string("saved in a closed folder");
        }
        if (::chmod(folder.c_str(), 0700) != 0 || ::rename(fresh.c_str(), path.c_str()) != 0) {
            return std::string("can't replace the file");
        }
        if (!defaults.setValue("scanRoots", StringList{"/b"})) {
            return std::string("not saved");
        }
        return std::string("ok");
    }());
    ASSERT_EQ(result, "ok");
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("safeFolders"), (StringList{"/home/u/New", "/home/u/Mine"}))
        << "the edit goes on top of the other program's entry";
    EXPECT_EQ(again.integer("sizeFilter"), 10);
    EXPECT_EQ(again.stringList("scanRoots"), StringList{"/b"});
}

// An edit made while another process holds the lock is made on this copy, which may be older
// than the file: one that changes nothing here (the entry it adds is still in this copy) is
// still made on top of the file it is saved to, which no longer has it.
TEST(JsonFileUserDefaults, AnEditPutOffOnAnOlderCopyIsMadeOnTopOfTheFile) {
    FixtureTree tree;
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/X"]})");
    {
        JsonFileUserDefaults defaults(path, {}, {}, {kHangGuard, kHangGuard});
        UniqueFd held = holdLock(path);
        ASSERT_NO_FATAL_FAILURE(saveByRename(tree, path, R"({"safeFolders": []})"));
        EXPECT_TRUE(defaults.change("safeFolders", adding("/home/u/X")));
        held.reset();
    }
    EXPECT_EQ(JsonFileUserDefaults(path).stringList("safeFolders"), StringList{"/home/u/X"});
}

// A save whose disk stalls before its rename (here: a hand edit saved by rename right then) puts
// its values on top of what was saved meanwhile, never its older copy over it.
TEST(JsonFileUserDefaults, ASaveStalledBeforeItsRenameGoesOnTopOfWhatWasSavedMeanwhile) {
    FixtureTree tree;
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/A"]})");
    JsonFileUserDefaults defaults(path);
    int edits = 0;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        if (edits == 0 && std::string_view(name).find(".saving-") != std::string_view::npos) {
            ++edits;
            saveByRename(tree, path, R"({"safeFolders": ["/home/u/A", "/home/u/Hand"]})");
        }
    });
    EXPECT_TRUE(defaults.change("safeFolders", adding("/home/u/Mine")));
    ASSERT_EQ(edits, 1);
    const StringList all{"/home/u/A", "/home/u/Hand", "/home/u/Mine"};
    EXPECT_EQ(defaults.stringList("safeFolders"), all);
    EXPECT_EQ(JsonFileUserDefaults(path).stringList("safeFolders"), all);
    EXPECT_EQ(namesIn(tree.path("config")), (StringList{"defaults.json", kLockName}));
}

// What a save killed halfway left beside the file goes when the store is made; what is not
// surely such a leftover stays: a recent one (a save may still be going on another computer that
// shares the home), another name, another kind of file.
TEST(JsonFileUserDefaults, LeftoversOfSavesKilledHalfwayAreRemoved) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", R"({"a": 1})");
    const auto old = kSetAsideTime - std::chrono::hours(2);
    for (const std::string name : {"defaults.json.saving-a1B2c3", "defaults.json.saving-zzzzzz",
                                   "defaults.json.saving-recent", "defaults.json.backup",
                                   "defaults.json.saving-toolong", "other.json.saving-a1B2c3"}) {
        tree.fileWithContent("config/" + name, "{}");
        if (name != "defaults.json.saving-recent") {
            tree.setModified("config/" + name, old);
        }
    }
    tree.folder("config/defaults.json.saving-folder");
    tree.setModified("config/defaults.json.saving-folder", old);
    const JsonFileUserDefaults defaults(path, {}, setAsideClock());
    EXPECT_EQ(defaults.integer("a"), 1);
    StringList names = namesIn(tree.path("config"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (StringList{"defaults.json", "defaults.json.backup",
                                 "defaults.json.saving-folder", "defaults.json.saving-recent",
                                 "defaults.json.saving-toolong", "other.json.saving-a1B2c3"}));
}

// A document that replaced the file while Tarvik runs but can't be used as it is goes the way of
// one found at the start: the next write moves it aside, byte for byte. What of it can be used
// is read (statistics past their bounds cost only the statistics); one of which nothing can be
// used leaves the values held before, so the user's settings are written again beside it.
TEST(JsonFileUserDefaults, AnUnusableDocumentThatReplacedTheFileIsSetAside) {
    const auto poisonless = [](const UserDefaults& values) {
        return values.integer("poison") ? std::vector<std::string>{"poison"}
                                        : std::vector<std::string>{};
    };
    struct Case {
        std::string what;
        std::string content;
        // Read after the write.
        std::string safeFolder;
        std::optional<StringList> scanRoots;
        StringList dropped;
    };
    const std::vector<Case> cases = {
        {"damaged", R"({"safeFolders": ["/home/u/New"], "sc)", "/home/u/Old", StringList{"/a"}, {}},
        {"not an object", R"(["/home/u/New"])", "/home/u/Old", StringList{"/a"}, {}},
        {"past the check",
         R"({"safeFolders": ["/home/u/New"], "poison": 1})",
         "/home/u/New",
         std::nullopt,
         {"poison"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree;
        const std::string path =
            tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/Old"]})");
        JsonFileUserDefaults defaults(path, poisonless, setAsideClock());
        ASSERT_TRUE(defaults.setValue("scanRoots", StringList{"/a"}));
        ASSERT_NO_FATAL_FAILURE(saveByRename(tree, path, c.content));

        ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        EXPECT_EQ(defaults.setAsideFile(), path + kSetAsideSuffix);
        EXPECT_EQ(contentOf(path + kSetAsideSuffix), c.content);
        EXPECT_EQ(defaults.droppedMembers(), c.dropped);
        EXPECT_EQ(defaults.stringList("safeFolders"), StringList{c.safeFolder});
        const JsonFileUserDefaults again(path);
        EXPECT_EQ(again.stringList("safeFolders"), StringList{c.safeFolder});
        EXPECT_EQ(again.stringList("scanRoots"), c.scanRoots);
        EXPECT_EQ(again.integer("sizeFilter"), 10);
        EXPECT_FALSE(again.value("poison"));
        EXPECT_EQ(namesIn(tree.path("config")),
                  (StringList{"defaults.json", kLockName, "defaults.json" + kSetAsideSuffix}));
    }
}

// Nothing to keep, or within the limits: read, or replaced by the next write, without a copy.
TEST(JsonFileUserDefaults, ABlankFileOrOneAtTheLimitsIsNotSetAside) {
    FixtureTree tree;
    const std::string atDepth =
        "{\"a\": " + nested("[", JsonFileUserDefaults::kDepthLimit - 1, "]") + "}";
    for (const std::string& content : {std::string(), std::string(" \n"), atDepth}) {
        const std::string folder = tree.folder("case" + std::to_string(content.size()));
        const std::string path = tree.fileWithContent(
            "case" + std::to_string(content.size()) + "/defaults.json", content);
        JsonFileUserDefaults defaults(path, {}, setAsideClock());
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        EXPECT_FALSE(defaults.setAsideFile());
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"defaults.json", kLockName}));
        // The nesting at the limit was read, so its member is kept.
        EXPECT_EQ(contentOf(path).find("\"a\"") != std::string::npos, content == atDepth);
    }
    // Strings may hold brackets: only the document's own nesting counts.
    const std::string path = tree.fileWithContent(
        "strings/defaults.json", R"({"scanRoots": ["/x/[[[[", "\"{{{{"]})" + std::string(200, ' '));
    EXPECT_EQ(JsonFileUserDefaults(path).stringList("scanRoots"),
              (StringList{"/x/[[[[", "\"{{{{"}));
}

// The set-aside name never replaces a file: the next free number is taken, and when none is
// free the document is treated as one that can't be read, never written over.
TEST(JsonFileUserDefaults, SettingAsideNeverReplacesAFile) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("taken/defaults.json", "[1]");
    const std::string aside = path + kSetAsideSuffix;
    tree.fileWithContent("taken/defaults.json" + kSetAsideSuffix, "first");
    tree.fileWithContent("taken/defaults.json" + kSetAsideSuffix + "-2", "second");
    JsonFileUserDefaults defaults(path, {}, setAsideClock());
    ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{1}));
    EXPECT_EQ(defaults.setAsideFile(), aside + "-3");
    EXPECT_EQ(contentOf(aside), "first");
    EXPECT_EQ(contentOf(aside + "-2"), "second");
    EXPECT_EQ(contentOf(aside + "-3"), "[1]");

    const std::string full = tree.fileWithContent("full/defaults.json", "[2]");
    for (int attempt = 1; attempt <= 100; ++attempt) {
        tree.fileWithContent("full/defaults.json" + kSetAsideSuffix +
                                 (attempt == 1 ? "" : "-" + std::to_string(attempt)),
                             "taken");
    }
    JsonFileUserDefaults nowhere(full, {}, setAsideClock());
    EXPECT_FALSE(nowhere.setValue("sizeFilter", std::int64_t{1}));
    EXPECT_EQ(nowhere.integer("sizeFilter"), 1);
    EXPECT_EQ(nowhere.unreadableFile(), full);
    EXPECT_FALSE(nowhere.setAsideFile());
    EXPECT_EQ(contentOf(full), "[2]");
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

// A link put in the file's place while Tarvik runs is taken as it is at the start: never
// written through, never replaced; the change stays for this process and the write says so.
TEST(JsonFileUserDefaults, ALinkPutInItsPlaceIsNeverWrittenThroughOrReplaced) {
    FixtureTree tree;
    const std::string elsewhere = tree.fileWithContent("elsewhere.json", "{\"sizeFilter\": 1000}");
    const std::string path = tree.fileWithContent("config/defaults.json", "{}");
    JsonFileUserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    const std::string link = tree.symlink(elsewhere, "link.json");
    ASSERT_EQ(::rename(link.c_str(), path.c_str()), 0);

    EXPECT_FALSE(defaults.setValue("sizeFilter", std::int64_t{20}));
    EXPECT_EQ(defaults.integer("sizeFilter"), 20);
    EXPECT_EQ(defaults.unreadableFile(), path);
    EXPECT_EQ(contentOf(elsewhere), "{\"sizeFilter\": 1000}");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(defaults.remove("sizeFilter"));
    EXPECT_EQ(contentOf(elsewhere), "{\"sizeFilter\": 1000}");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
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

// Two Tarvik processes save at about the same moment, many times each: from the look at the
// file to the rename each holds the lock beside it, so each builds on the other's last save and
// no key is lost. Released together through a pipe; nothing depends on how they interleave.
TEST(JsonFileUserDefaults, ProcessesSavingTogetherKeepEveryKey) {
    FixtureTree tree;
    const std::string path = tree.path("config/defaults.json");
    constexpr int kProcesses = 2;
    constexpr std::int64_t kKeys = 100;
    const auto key = [](int process, std::int64_t index) {
        return "p" + std::to_string(process) + "." + std::to_string(index);
    };
    int release[2] = {-1, -1};
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(release[1]);
            bool saved = true;
            {
                JsonFileUserDefaults defaults(path);
                char byte = 0;
                while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
                }
                for (std::int64_t index = 0; index < kKeys; ++index) {
                    saved = defaults.setValue(key(process, index), index) && saved;
                }
            } // a save put off while the other was saving is done by now
            ::_exit(saved ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(release[0]);
    ::close(release[1]); // every child reads the end of the pipe at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    const JsonFileUserDefaults again(path);
    int kept = 0;
    for (int process = 0; process < kProcesses; ++process) {
        for (std::int64_t index = 0; index < kKeys; ++index) {
            kept += again.integer(key(process, index)) == index ? 1 : 0;
        }
    }
    EXPECT_EQ(kept, kProcesses * kKeys);
    EXPECT_EQ(namesIn(tree.path("config")), (StringList{"defaults.json", kLockName}));
}

// A holder of the lock that never saves (stopped, or hung on a dead disk; here the test itself)
// costs a write no wait, and the end of the store only the patience: the change is then saved
// without the lock, not lost.
TEST(JsonFileUserDefaults, AWriteGoesOnWhenTheLocksHolderNeverSaves) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", R"({"a": 1})");
    const UniqueFd held = holdLock(path);
    {
        JsonFileUserDefaults defaults(path, {}, {}, {std::chrono::milliseconds(0), kHangGuard});
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        EXPECT_EQ(defaults.integer("sizeFilter"), 10);
    }
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.integer("a"), 1);
    EXPECT_EQ(again.integer("sizeFilter"), 10);
}

// Another process holds the writers' lock and keeps saving the file (a Tarvik hung in a loop, or
// another program): a thread with an open file description of its own, which renames a new
// file over it, or touches it, every few milliseconds; it lets go at the hang guard at most.
class SavingLockHolder {
public:
    enum class Saves {
        // {"safeFolders": ["/home/u/A", "/home/u/Save<n>"], "saves": <n>} at its nth save.
        ownDocuments,
        // The file's modification time only: what another writer saved stays.
        touches,
    };

    SavingLockHolder(std::string path, Saves saves)
        : m_path(std::move(path)),
          m_saver([this, saves, held = holdLock(m_path)](std::stop_token stop) mutable {
              const auto end = std::chrono::steady_clock::now() + kHangGuard;
              std::mutex mutex;
              std::unique_lock lock(mutex);
              std::condition_variable_any pace;
              for (int save = 1; !stop.stop_requested() && std::chrono::steady_clock::now() < end;
                   ++save) {
                  if (saves == Saves::ownDocuments) {
                      const std::string fresh = m_path + ".holder";
                      std::ofstream(fresh) << document(save);
                      EXPECT_EQ(::rename(fresh.c_str(), m_path.c_str()), 0);
                  } else {
                      EXPECT_EQ(::utimensat(AT_FDCWD, m_path.c_str(), nullptr, 0), 0);
                  }
                  m_lastSave = save;
                  m_saves.add();
                  pace.wait_for(lock, stop, std::chrono::milliseconds(20), [] { return false; });
              }
              m_isSaving = false;
              held.reset();
          }) {}
    ~SavingLockHolder() { release(); }

    static std::string document(int save) {
        return R"({"safeFolders": ["/home/u/A", "/home/u/Save)" + std::to_string(save) +
               R"("], "saves": )" + std::to_string(save) + "}";
    }

    // False once it stopped by itself, at the hang guard.
    bool isSaving() const { return m_isSaving; }
    // Waits until it saved count more times than now.
    bool waitForMoreSaves(int count) { return m_saves.waitFor(m_saves.count() + count); }
    // Stops saving and lets go of the lock; the number of its last save.
    int release() {
        m_saver.request_stop();
        if (m_saver.joinable()) {
            m_saver.join();
        }
        return m_lastSave;
    }

private:
    std::string m_path;
    std::atomic<bool> m_isSaving{true};
    std::atomic<int> m_lastSave{0};
    testing::Occurrences m_saves;
    std::jthread m_saver; // last: it uses the members above
};

// What is waited for without end is the holder's own doing: a write while another process holds
// the lock and keeps saving is made at once (reads see it), and saved once the lock is free, on
// top of what the holder saved last: the values set again, and each edit made again to the
// value the file holds then. Those who keep values of their own hear of it on the writer's
// thread.
TEST(JsonFileUserDefaults, AWriteWhileAnotherProcessKeepsSavingIsMadeAtOnceAndSavedOnTopOfIt) {
    FixtureTree tree;
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/A"]})");
    // As patient as the test is long: the save waits for the holder.
    JsonFileUserDefaults defaults(path, {}, {}, {kHangGuard, kHangGuard});
    testing::Occurrences readAgain;
    std::thread::id heardOn;
    auto subscription = defaults.whenReadAgain([&] {
        heardOn = std::this_thread::get_id();
        readAgain.add();
    });
    SavingLockHolder holder(path, SavingLockHolder::Saves::ownDocuments);
    ASSERT_TRUE(holder.waitForMoreSaves(1));

    EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    EXPECT_TRUE(defaults.change("safeFolders", adding("/home/u/Mine")));
    EXPECT_TRUE(defaults.remove("gone"));
    EXPECT_TRUE(holder.isSaving()) << "the writes waited for the holder";
    EXPECT_EQ(defaults.integer("sizeFilter"), 10);
    EXPECT_EQ(defaults.stringList("safeFolders"), (StringList{"/home/u/A", "/home/u/Mine"}));
    EXPECT_EQ(readAgain.count(), 0);

    const int lastSave = holder.release();
    ASSERT_TRUE(readAgain.waitFor(1));
    EXPECT_NE(heardOn, std::this_thread::get_id());
    const StringList all{"/home/u/A", "/home/u/Save" + std::to_string(lastSave), "/home/u/Mine"};
    EXPECT_EQ(defaults.stringList("safeFolders"), all);
    EXPECT_EQ(defaults.integer("saves"), lastSave);
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("safeFolders"), all);
    EXPECT_EQ(again.integer("sizeFilter"), 10);
    EXPECT_EQ(again.integer("saves"), lastSave);
    EXPECT_FALSE(again.value("gone"));
}

// A holder that keeps the lock and keeps saving for good delays the save of a change, and the
// end of the store, by the patience alone: the change is then saved without it.
TEST(JsonFileUserDefaults, AHolderThatNeverLetsGoDelaysTheEndOnlyByThePatience) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", R"({"a": 1})");
    SavingLockHolder holder(path, SavingLockHolder::Saves::touches);
    ASSERT_TRUE(holder.waitForMoreSaves(1));
    {
        // Far longer than the holder takes between two saves: only a bound in all ends the wait.
        JsonFileUserDefaults defaults(path, {}, {}, {std::chrono::milliseconds(200), kHangGuard});
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    }
    EXPECT_TRUE(holder.isSaving()) << "the end waited for the holder";
    holder.release();
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.integer("a"), 1);
    EXPECT_EQ(again.integer("sizeFilter"), 10);
}

// While a write waits for another process, the values answer on every other thread.
TEST(JsonFileUserDefaults, ReadsDontWaitForAWriteThatWaitsForTheLock) {
    FixtureTree tree;
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"scanRoots": ["/a"]})");
    JsonFileUserDefaults defaults(path, {}, {}, {kHangGuard, kHangGuard});
    SavingLockHolder holder(path, SavingLockHolder::Saves::touches);
    testing::Occurrences writing;
    std::jthread writer([&] {
        writing.add();
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
    });
    ASSERT_TRUE(writing.waitFor(1));
    // Long enough for the write to be waiting.
    ASSERT_TRUE(holder.waitForMoreSaves(3));

    EXPECT_EQ(defaults.stringList("scanRoots"), StringList{"/a"});
    EXPECT_TRUE(holder.isSaving()) << "the read waited for the holder";
    holder.release();
    writer.join();
    EXPECT_EQ(defaults.integer("sizeFilter"), 10);
}

// Writers that gave up on the lock at the same moment (its holder hangs) save in turn, each on
// top of the other's save, so that no change is lost.
TEST(JsonFileUserDefaults, WritersThatGaveUpOnTheLockSaveInTurn) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", "{}");
    const UniqueFd held = holdLock(path);
    constexpr std::int64_t kKeys = 50;
    const auto key = [](int writer, std::int64_t index) {
        return "w" + std::to_string(writer) + "." + std::to_string(index);
    };
    {
        const LockPatience givingUpAtOnce{std::chrono::milliseconds(0), kHangGuard};
        JsonFileUserDefaults first(path, {}, {}, givingUpAtOnce);
        JsonFileUserDefaults second(path, {}, {}, givingUpAtOnce);
        std::latch start(1);
        std::vector<std::jthread> writers;
        for (JsonFileUserDefaults* defaults : {&first, &second}) {
            writers.emplace_back([&, defaults, writer = writers.size()] {
                start.wait();
                for (std::int64_t index = 0; index < kKeys; ++index) {
                    EXPECT_TRUE(defaults->setValue(key(static_cast<int>(writer), index), index));
                }
            });
        }
        start.count_down();
    }
    const JsonFileUserDefaults again(path);
    int kept = 0;
    for (int writer = 0; writer < 2; ++writer) {
        for (std::int64_t index = 0; index < kKeys; ++index) {
            kept += again.integer(key(writer, index)) == index ? 1 : 0;
        }
    }
    EXPECT_EQ(kept, 2 * kKeys);
}

// One that gave up on the lock saves holding the turn of those who gave up. A writer that finds
// the lock free meanwhile (its holder just let go) waits for that turn too, instead of saving
// beside it on top of the same file; its change is saved once the turn is free.
TEST(JsonFileUserDefaults, AWriterThatFindsTheLockFreeWaitsForTheTurnOfOneThatGaveUp) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", R"({"a": 1})");
    UniqueFd turn = holdTurn(path);
    {
        JsonFileUserDefaults defaults(path, {}, {}, {kHangGuard, kHangGuard});
        EXPECT_TRUE(defaults.setValue("sizeFilter", std::int64_t{10}));
        EXPECT_EQ(defaults.integer("sizeFilter"), 10);
        EXPECT_FALSE(JsonFileUserDefaults(path).value("sizeFilter")) << "saved beside the other";
        turn.reset();
    }
    const JsonFileUserDefaults again(path);
    EXPECT_EQ(again.integer("a"), 1);
    EXPECT_EQ(again.integer("sizeFilter"), 10);
}

// Releasing a subscription while its handler runs on another thread (the writer's) waits for
// the handler to end, so that nothing it reaches is used once released.
TEST(JsonFileUserDefaults, ReleasingASubscriptionWaitsForItsHandlerRunningElsewhere) {
    FixtureTree tree;
    const std::string path = tree.fileWithContent("config/defaults.json", R"({"a": 1})");
    JsonFileUserDefaults defaults(path, {}, {}, {kHangGuard, kHangGuard});
    testing::Occurrences entered;
    testing::Occurrences goOn;
    std::atomic<bool> hasEnded{false};
    auto subscription = defaults.whenReadAgain([&] {
        entered.add();
        EXPECT_TRUE(goOn.waitFor(1));
        hasEnded = true;
    });
    {
        const UniqueFd held = holdLock(path);
        ASSERT_TRUE(defaults.setValue("b", std::int64_t{2}));
        saveByRename(tree, path, R"({"a": 3})");
    }
    ASSERT_TRUE(entered.waitFor(1)); // on the writer's thread, which read the file again
    testing::Occurrences releasing;
    std::jthread releaser([&] {
        releasing.add();
        subscription.reset();
        EXPECT_TRUE(hasEnded) << "released while the handler ran";
    });
    ASSERT_TRUE(releasing.waitFor(1));
    goOn.add();
}

// A change of a list is made to the list the file holds now: an entry added on top of what the
// user saved meanwhile, and nothing written when the edit leaves the value as it is (the values
// are read again all the same). Those who keep values of their own hear of every reading again.
TEST(JsonFileUserDefaults, AChangeEditsTheValueTheFileHoldsNow) {
    FixtureTree tree;
    const std::string path =
        tree.fileWithContent("config/defaults.json", R"({"safeFolders": ["/home/u/A"]})");
    JsonFileUserDefaults defaults(path);
    int heard = 0;
    auto subscription = defaults.whenReadAgain([&] { ++heard; });
    ASSERT_TRUE(defaults.change("safeFolders", adding("/home/u/B")));
    EXPECT_EQ(heard, 0) << "its own file is not read again";

    saveByRename(tree, path, R"({"safeFolders": ["/home/u/A", "/home/u/B", "/home/u/Photos"]})");
    ASSERT_TRUE(defaults.change("safeFolders", adding("/home/u/Keep")));
    EXPECT_EQ(heard, 1);
    const StringList all{"/home/u/A", "/home/u/B", "/home/u/Photos", "/home/u/Keep"};
    EXPECT_EQ(defaults.stringList("safeFolders"), all);
    EXPECT_EQ(JsonFileUserDefaults(path).stringList("safeFolders"), all);

    const std::string edit = R"({"safeFolders": ["/home/u/Keep"], "sizeFilter": 3})";
    saveByRename(tree, path, edit);
    ASSERT_TRUE(defaults.change("safeFolders", adding("/home/u/Keep")));
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(defaults.stringList("safeFolders"), StringList{"/home/u/Keep"});
    EXPECT_EQ(defaults.integer("sizeFilter"), 3);
    EXPECT_EQ(contentOf(path), edit) << "nothing to write";

    subscription.reset();
    saveByRename(tree, path, R"({"sizeFilter": 4})");
    ASSERT_TRUE(defaults.setValue("scanRoots", StringList{"/b"}));
    EXPECT_EQ(heard, 2) << "not heard once the subscription is released";
    EXPECT_EQ(defaults.integer("sizeFilter"), 4);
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
