/*
 * Exercises SettingsStore over in-memory and JSON-file user defaults: how scan roots, safe item
 * ids, safe item records and safe folders are read, standardized, changed, written back and used
 * by isSafe to protect cleanup items. Each test builds a store on fresh defaults, drives it
 * through add, remove or set calls, then checks the store's lists, the raw values left in the
 * defaults, and which Field values reached the change handler. The helpers build trash items whose
 * paths become file targets, and docker items with no paths at all. The later tests use real files
 * to check rereading after outside edits, a held lock, and a file that can't be read.
 */
#include "services/SettingsStore.h"

#include "platform/PathText.h"
#include "platform/UniqueFd.h"
#include "services/StatsStore.h"
#include "support/FixtureTree.h"
#include "support/Occurrences.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using Field = SettingsStore::Field;
using Strings = std::vector<std::string>;

const std::string kHome = "/Users/u";
// A fixed instant, so every record's added time in these tests has a known value.
const auto kAdded = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// Copies the characters one for one, so JSON text can be stored as a byte value.
platform::Bytes bytesOf(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

// Each path becomes one FileTarget of a TrashRemoval; title, detail and size are fixed so recorded
// info can be compared with known values ("Title", "Detail", 1234).
model::CleanupItem trashItem(std::string id, model::CategoryID category, Strings paths,
                             std::optional<std::string> project = {}) {
    model::CleanupItem item;
    item.id = std::move(id);
    item.category = category;
    item.title = "Title";
    item.detail = "Detail";
    item.size = 1234;
    model::TrashRemoval removal;
    for (std::string& path : paths) {
        model::FileTarget target;
        target.path = std::move(path);
        removal.targets.push_back(std::move(target));
    }
    item.removal = std::move(removal);
    item.projectPath = std::move(project);
    return item;
}

// The item carries no file path, so only its id can make it safe.
model::CleanupItem dockerItem(std::string id) {
    model::CleanupItem item;
    item.id = std::move(id);
    item.category = model::CategoryID::docker;
    item.removal = model::DockerRemoval{model::DockerOperation{model::DockerContainer{"c1"}}};
    return item;
}

struct Fixture {
    platform::MemoryUserDefaults defaults;
    // Every Field reported by any store this fixture opened, in the order reported.
    std::vector<Field> changes;

    SettingsStore open() {
        // The clock always returns kAdded, so each record added through this store gets that time.
        SettingsStore store(defaults, kHome, [] { return kAdded; });
        store.setChangeHandler([this](Field field) { changes.push_back(field); });
        return store;
    }
};

// With nothing stored, the roots fall back to the home folder, and reading writes none of the four
// keys.
TEST(SettingsStore, EmptyDefaultsScanTheHomeFolderAndWriteNothing) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    EXPECT_EQ(store.scanRoots(), Strings{kHome});
    EXPECT_TRUE(store.safeItems().empty());
    EXPECT_TRUE(store.safeFolders().empty());
    EXPECT_TRUE(store.safeItemInfo().empty());
    for (const char* key : {"scanRoots", "ignoredItems", "safeFolders", "safeItemInfo"}) {
        EXPECT_FALSE(fixture.defaults.value(key)) << key;
    }
}

// An empty root list and values of the wrong type (text, a number, a list where bytes belong) are
// all treated as absent.
TEST(SettingsStore, ValuesOfTheWrongKindOrAnEmptyRootListReadAsMissing) {
    Fixture fixture;
    fixture.defaults.setValue("scanRoots", Strings{});
    fixture.defaults.setValue("ignoredItems", std::string("not a list"));
    fixture.defaults.setValue("safeFolders", std::int64_t{3});
    fixture.defaults.setValue("safeItemInfo", Strings{"x"});
    SettingsStore store = fixture.open();
    EXPECT_EQ(store.scanRoots(), Strings{kHome});
    EXPECT_TRUE(store.safeItems().empty());
    EXPECT_TRUE(store.safeFolders().empty());
    EXPECT_TRUE(store.safeItemInfo().empty());
}

TEST(SettingsStore, RootsAreAddedOnceAndTheHomeFolderReplacesTheLastOneRemoved) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    // kHome is already the only root, so adding it again neither writes nor signals.
    store.addRoot(kHome);
    EXPECT_FALSE(fixture.defaults.value("scanRoots")) << "an existing root writes nothing";
    EXPECT_TRUE(fixture.changes.empty());

    // The trailing slash survives because roots are not standardized, unlike safe folders.
    store.addRoot("/Volumes/Disk/Work/");
    EXPECT_EQ(store.scanRoots(), (Strings{kHome, "/Volumes/Disk/Work/"})) << "kept unchanged";
    store.removeRoot(kHome);
    store.removeRoot("/Volumes/Disk/Work/");
    EXPECT_EQ(store.scanRoots(), Strings{kHome});
    // The home folder put back in place of the last root is written to the defaults too.
    EXPECT_EQ(fixture.defaults.stringList("scanRoots"), Strings{kHome});
    // Add, remove, and the last one removed with the home folder in its place: never empty.
    EXPECT_EQ(fixture.changes.size(), 3U);
}

TEST(SettingsStore, SafeFoldersAreStandardizedAndNeverTheHomeFolderOrTheRoot) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    // Each refused text is the home folder in some spelling, the filesystem root, or not an
    // absolute path; "~" is not expanded.
    for (const char* refused :
         {"/Users/u", "/Users/u/", "/Users/u/./x/..", "~", "/", "//", "relative/folder", ""}) {
        store.addSafeFolder(refused);
    }
    EXPECT_TRUE(store.safeFolders().empty());
    EXPECT_FALSE(fixture.defaults.value("safeFolders"));

    // All three standardize to the same path, so only the first adds and only one safeFolders
    // change is reported.
    store.addSafeFolder("/Users/u/Work/app/");
    store.addSafeFolder("/Users/u/Work/app");
    store.addSafeFolder("/Users/u/Work//./lib/../app");
    EXPECT_EQ(store.safeFolders(), Strings{"/Users/u/Work/app"});
    EXPECT_EQ(fixture.changes, std::vector<Field>{Field::safeFolders});

    store.removeSafeFolder("/Users/u/Work/app/"); // not standardized: nothing matches
    EXPECT_EQ(store.safeFolders(), Strings{"/Users/u/Work/app"});
    store.removeSafeFolder("/Users/u/Work/app");
    EXPECT_TRUE(store.safeFolders().empty());
    // An emptied list is stored as an empty list, not left absent.
    EXPECT_EQ(fixture.defaults.stringList("safeFolders"), Strings{});
}

TEST(SettingsStore, StandardizingWorksOnTheTextAlone) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Worked: "/a/b/../c" drops b with "..", giving "/a/c"; ".." at the root stays at the root, so
    // "/../../a" gives "/a"; text not starting with "/" gives "".
    for (const Case& c :
         {Case{"/a/b/", "/a/b"}, Case{"/a/./b//c", "/a/b/c"}, Case{"/a/b/../c", "/a/c"},
          Case{"/../../a", "/a"}, Case{"/a/..", "/"}, Case{"~/a", ""}, Case{"a/b", ""}}) {
        EXPECT_EQ(platform::standardizedPath(c.path), c.expected) << c.path;
    }
}

TEST(SettingsStore, ProtectedFoldersCoverTheirTreeAndWhatHoldsThem) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    store.addSafeFolder("/Users/u/Work/app");
    const auto safe = [&](Strings paths, std::optional<std::string> project = {}) {
        return store.isSafe(
            trashItem("id", model::CategoryID::projects, std::move(paths), std::move(project)));
    };
    // Matching goes by whole path components: "app2" and "Wor" share characters with safe paths
    // but not a component boundary.
    EXPECT_FALSE(safe({"/Users/u/Work/app2"}));
    EXPECT_TRUE(safe({"/Users/u/Work/app"}));
    EXPECT_TRUE(safe({"/Users/u/Work/app/node_modules"}));
    EXPECT_TRUE(safe({"/Users/u/Work"})) << "holds a safe folder";
    EXPECT_FALSE(safe({"/Users/u/Wor"}));
    // A project inside a safe folder makes the item safe, but a project that only holds one does
    // not, unlike a target path.
    EXPECT_TRUE(safe({"/elsewhere/cache"}, "/Users/u/Work/app/sub")) << "its project is safe";
    EXPECT_FALSE(safe({"/elsewhere/cache"}, "/Users/u/Work")) << "a project never holds one";
    // An item with no targets and no project is never safe through folders.
    EXPECT_FALSE(safe({}));
}

TEST(SettingsStore, SafeItemsProtectTheirRecordedPathsOrAnIdentifierThatIsAPath) {
    Fixture fixture;
    fixture.defaults.setValue("ignoredItems",
                              Strings{"/Users/u/old", "docker:abc", "noRecord", "appId", "bare"});
    // Three records; "noRecord" and "/Users/u/old" are listed ids with no record.
    fixture.defaults.setValue("safeItemInfo", bytesOf(R"({
        "appId": {"title": "A", "category": "apps", "detail": "", "path": "/Applications/A.app",
                  "paths": ["/Applications/A.app"], "size": 1, "added": 0},
        "bare": {"title": "B", "category": "logs", "detail": "", "size": 1, "added": 0.5},
        "docker:abc": {"title": "C", "category": "docker", "detail": "", "paths": [],
                       "size": 1, "added": 0}})"));
    SettingsStore store = fixture.open();
    // All three records decode, including the fractional added time 0.5.
    ASSERT_EQ(store.safeItemInfo().size(), 3U);
    const auto safeAt = [&](std::string path) {
        return store.isSafe(trashItem("other", model::CategoryID::logs, {std::move(path)}));
    };
    EXPECT_TRUE(safeAt("/Users/u/old/x")) << "an identifier beginning with / without a record";
    EXPECT_TRUE(safeAt("/Applications/A.app/Contents"));
    // An id that isn't a path and has no record protects no path, and the "bare" record has no
    // paths, so it protects none either.
    EXPECT_FALSE(safeAt("/Users/u/noRecord"));
    EXPECT_FALSE(safeAt("/Users/u/bare"));
    // The docker item has no paths; its id being in the list is what makes it safe.
    EXPECT_TRUE(store.isSafe(dockerItem("docker:abc"))) << "safe by identifier";
    EXPECT_FALSE(store.isSafe(dockerItem("docker:other")));
}

TEST(SettingsStore, AddingASafeItemRecordsItOnceAndAnAppProtectsOnlyItsFirstPath) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    const auto app = trashItem("app", model::CategoryID::apps,
                               {"/Applications/A.app", "/Users/u/Library/Caches/a"});
    store.addSafeItem(app);
    // A second add with the same id changes neither the list nor the record: the info below still
    // holds the first item's paths.
    store.addSafeItem(trashItem("app", model::CategoryID::apps, {"/elsewhere"}));
    store.addSafeItem(trashItem("logs", model::CategoryID::logs, {"/Users/u/l1", "/Users/u/l2"}));
    store.addSafeItem(dockerItem("docker:1"));

    EXPECT_EQ(store.safeItems(), (Strings{"app", "logs", "docker:1"}));
    const auto& info = store.safeItemInfo();
    // For an apps item both path and paths keep only the first target, which is why the cache path
    // below is not protected.
    EXPECT_EQ(info.at("app"),
              (SettingsStore::SafeItemInfo{"Title", "apps", "Detail", "/Applications/A.app",
                                           Strings{"/Applications/A.app"}, 1234, kAdded}));
    EXPECT_EQ(info.at("logs").paths, (Strings{"/Users/u/l1", "/Users/u/l2"}));
    EXPECT_EQ(info.at("docker:1").path, std::nullopt);
    EXPECT_EQ(info.at("docker:1").paths, Strings{});

    const auto other = [&](std::string path) {
        return store.isSafe(trashItem("x", model::CategoryID::appCaches, {std::move(path)}));
    };
    EXPECT_FALSE(other("/Users/u/Library/Caches/a"));
    EXPECT_TRUE(other("/Users/u/l2/sub"));

    // The records outlive the store.
    SettingsStore again(fixture.defaults, kHome);
    EXPECT_EQ(again.safeItems(), store.safeItems());
    EXPECT_EQ(again.safeItemInfo(), store.safeItemInfo());

    store.removeSafeItem("logs");
    // Removing an id that isn't listed changes nothing.
    store.removeSafeItem("never there");
    EXPECT_EQ(store.safeItems(), (Strings{"app", "docker:1"}));
    EXPECT_FALSE(store.safeItemInfo().contains("logs"));
    EXPECT_FALSE(other("/Users/u/l2/sub")) << "the protected paths follow the change";
}

TEST(SettingsStore, StoredRecordsUseTheDefaultsJsonForm) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    store.addSafeItem(dockerItem("docker:1"));
    const auto bytes = fixture.defaults.bytes("safeItemInfo");
    ASSERT_TRUE(bytes);
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
    const auto& record = json.at("docker:1");
    EXPECT_FALSE(record.contains("path")) << "absent optionals are left out";
    EXPECT_EQ(record.at("paths"), nlohmann::json::array());
    // Worked: added is stored as 1,700,000,000 − 978,307,200 = 721,692,800 seconds.
    EXPECT_DOUBLE_EQ(record.at("added").get<double>(), 1'700'000'000.0 - 978'307'200.0);
}

TEST(SettingsStore, AnUndecodableRecordMapReadsEmptyAndStaysUntilTheNextWrite) {
    // One value is not JSON at all; the other is JSON, but an array rather than an object keyed by
    // id.
    for (const char* stored : {"{not json", R"(["a"])"}) {
        Fixture fixture;
        fixture.defaults.setValue("ignoredItems", Strings{"/Users/u/kept"});
        fixture.defaults.setValue("safeItemInfo", bytesOf(stored));
        SettingsStore store = fixture.open();
        EXPECT_TRUE(store.safeItemInfo().empty()) << stored;
        // Reading leaves the undecodable bytes as they were.
        EXPECT_EQ(fixture.defaults.bytes("safeItemInfo"), bytesOf(stored));
        // The path-like id in ignoredItems protects its tree even with no records read.
        EXPECT_TRUE(store.isSafe(trashItem("x", model::CategoryID::logs, {"/Users/u/kept/a"})));

        store.addSafeItem(dockerItem("docker:1"));
        const auto replaced = fixture.defaults.bytes("safeItemInfo");
        ASSERT_TRUE(replaced);
        // After the first write the stored map decodes again; the undecodable value is not carried
        // into it.
        EXPECT_TRUE(SettingsStore::decodeSafeItemInfo(*replaced)) << stored;
    }
}

// A record this version can't read (written by hand, or by another version) costs only itself:
// the others are read, and a change of another record keeps it in the file as it is.
TEST(SettingsStore, ARecordThatCantBeDecodedIsLeftOutAndKeptAsItIs) {
    const std::string good =
        R"("good": {"title": "G", "category": "logs", "detail": "", "path": "/Users/u/g",)"
        R"( "size": 1, "added": 0})";
    // Each record fails differently: added missing, a numeric title, a fractional size, an added
    // time too large to hold, and a value that isn't an object.
    for (const std::string bad :
         {R"({"title": "A", "category": "apps", "detail": "", "size": 1})",
          R"({"title": 1, "category": "apps", "detail": "", "size": 1, "added": 0})",
          R"({"title": "A", "category": "apps", "detail": "", "size": 1.5, "added": 0})",
          R"({"title": "A", "category": "apps", "detail": "", "size": 1, "added": 1e300})",
          R"("a")"}) {
        SCOPED_TRACE(bad);
        Fixture fixture;
        fixture.defaults.setValue("ignoredItems", Strings{"good", "bad"});
        fixture.defaults.setValue("safeItemInfo", bytesOf("{" + good + R"(, "bad": )" + bad + "}"));
        SettingsStore store = fixture.open();
        EXPECT_EQ(store.safeItemInfo().size(), 1U);
        EXPECT_TRUE(store.isSafe(trashItem("x", model::CategoryID::logs, {"/Users/u/g/a"})));

        store.addSafeItem(dockerItem("docker:1"));
        const auto bytes = fixture.defaults.bytes("safeItemInfo");
        ASSERT_TRUE(bytes);
        const auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
        // The bad record is written back equal to the JSON it was stored as.
        EXPECT_EQ(json.at("bad"), nlohmann::json::parse(bad));
        EXPECT_TRUE(json.contains("good"));
        EXPECT_TRUE(json.contains("docker:1"));
        // Only "good" and "docker:1" are in memory; the bad one is kept solely in the file.
        EXPECT_EQ(store.safeItemInfo().size(), 2U);

        // Removing its id drops the undecodable record from the file as well.
        store.removeSafeItem("bad");
        const auto after = fixture.defaults.bytes("safeItemInfo");
        ASSERT_TRUE(after);
        EXPECT_FALSE(nlohmann::json::parse(after->begin(), after->end()).contains("bad"));
    }
}

// Entries written into the file by hand protect what they name in every form of it; one that is
// not an absolute path protects nothing, and stays in the file as it was written.
TEST(SettingsStore, SafeFoldersWrittenByHandAreReadInTheirStandardForm) {
    struct Case {
        std::string written;
        std::optional<std::string> shown;
    };
    for (const Case& c :
         {Case{"/Users/u/keep/", "/Users/u/keep"}, Case{"/Users/u/./keep", "/Users/u/keep"},
          Case{"//Users/u/keep", "/Users/u/keep"}, Case{"/Users/u/x/../keep", "/Users/u/keep"},
          Case{"Users/u/keep", std::nullopt}, Case{"~/keep", std::nullopt},
          Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.written);
        Fixture fixture;
        fixture.defaults.setValue("safeFolders", Strings{c.written});
        // The item id begins with "/" only when the folder entry does, so for the relative entries
        // neither the folder nor the id protects anything.
        fixture.defaults.setValue("ignoredItems", Strings{c.written + "/item"});
        SettingsStore store = fixture.open();
        EXPECT_EQ(store.safeFolders(), c.shown ? Strings{*c.shown} : Strings{});
        const auto safe = [&](const std::string& path) {
            return store.isSafe(trashItem("x", model::CategoryID::logs, {path}));
        };
        EXPECT_EQ(safe("/Users/u/keep"), c.shown.has_value());
        EXPECT_EQ(safe("/Users/u/keep/node_modules"), c.shown.has_value());
        EXPECT_EQ(safe("/Users/u/keep/item/a"), c.shown.has_value()) << "a safe item's path";
        // "keeps" shares the text of the folder but not a component boundary.
        EXPECT_FALSE(safe("/Users/u/keeps"));

        store.addSafeFolder("/Users/u/keep");
        store.addSafeFolder("/Users/u/other");
        const Strings kept = fixture.defaults.stringList("safeFolders").value_or(Strings{});
        ASSERT_FALSE(kept.empty());
        // The hand-written entry stays first in the file, spelled exactly as written.
        EXPECT_EQ(kept.front(), c.written) << "written back as it was";
        // Worked: for "/Users/u/keep/" the add finds the folder already present in standard form,
        // so the literal text appears 0 times; for the relative entries nothing matches, so it is
        // added once.
        EXPECT_EQ(std::count(kept.begin(), kept.end(), "/Users/u/keep"), c.shown ? 0 : 1)
            << "the same folder is not added twice";
        EXPECT_EQ(store.safeFolders(), (Strings{"/Users/u/keep", "/Users/u/other"}));

        // Removing the standard form drops the folder from the store whichever spelling the file
        // held.
        store.removeSafeFolder("/Users/u/keep");
        EXPECT_EQ(store.safeFolders(), Strings{"/Users/u/other"});
        EXPECT_FALSE(safe("/Users/u/keep/node_modules"));
    }
}

TEST(SettingsStore, ARecordThatCantBeEncodedLeavesTheStoredOneInPlace) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    store.addSafeItem(dockerItem("docker:1"));
    const auto before = fixture.defaults.bytes("safeItemInfo");
    // "\xff\xfe" is not valid UTF-8, so this record can't be written as JSON text.
    store.addSafeItem(trashItem("bad", model::CategoryID::logs, {"/Users/u/\xff\xfe"}));
    EXPECT_EQ(fixture.defaults.bytes("safeItemInfo"), before);
    EXPECT_TRUE(store.safeItemInfo().contains("bad")) << "the change stays in memory";
    // The record kept in memory still protects what its path holds.
    EXPECT_TRUE(store.isSafe(trashItem("y", model::CategoryID::logs, {"/Users/u/\xff\xfe/z"})));
}

TEST(SettingsStore, AssigningAnEqualValueWritesButNotifiesNobody) {
    Fixture fixture;
    SettingsStore store = fixture.open();
    // Assigning the empty list to an already empty one still writes it.
    store.setSafeFolders({});
    EXPECT_EQ(fixture.defaults.stringList("safeFolders"), Strings{});
    store.setSafeItemInfo({});
    EXPECT_TRUE(fixture.defaults.bytes("safeItemInfo"));
    EXPECT_TRUE(fixture.changes.empty());
    // A different value is both written and reported, once.
    store.setSafeItems({"a"});
    EXPECT_EQ(fixture.changes, std::vector<Field>{Field::safeItems});
}

// A settings file that exists but can't be read holds the safe list the user made: a start
// (which saves fresh statistics at once), a new safe item and a recorded cleanup leave it
// byte for byte as it was, and the changes live in memory.
TEST(SettingsStore, AnUnreadableSettingsFileIsNeverWrittenOver) {
    testing::FixtureTree tree;
    // usageStats shares the file with the settings lists, so StatsStore writes would reach the
    // same file.
    const std::string stored =
        R"({"ignoredItems": ["keep-me"], "scanRoots": ["/Users/u/Work"], "usageStats": 1})";
    const std::string path = tree.fileWithContent("config/Tarvik/defaults.json", stored);
    tree.makeUnreadable("config/Tarvik/defaults.json");
    // The folder is the unprivileged user's, so a write would reach the file.
    if (testing::isRoot()) {
        for (const std::string& entry : {tree.path("config/Tarvik"), path}) {
            // lchown changes the folder and the file themselves, not any link target.
            ASSERT_EQ(::lchown(entry.c_str(), 65534, 65534), 0) << entry;
        }
    }
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        platform::JsonFileUserDefaults defaults(path);
        // The defaults name the path they failed to read; a mismatch ends the run before any
        // change is tried.
        if (defaults.unreadableFile() != path) {
            return std::string("the file was read or not named");
        }
        StatsStore stats(defaults);
        SettingsStore settings(defaults, kHome);
        settings.addSafeItem(trashItem("new", model::CategoryID::logs, {"/Users/u/new.log"}));
        // The statistics go through the same defaults, so recording them must leave the file alone
        // too.
        stats.recordCleanup(100, 0, 1);
        // The item has no paths, so only its id in the in-memory list can make it safe.
        if (!settings.isSafe(trashItem("new", model::CategoryID::logs, {}))) {
            return std::string("the change is not kept in memory");
        }
        return std::string("ok");
    }());
    EXPECT_EQ(result, "ok");
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(testing::contentOf(path), stored);
}

// The user edits the settings file while Tarvik runs (an editor saves a new file in its place):
// the next change of the safe list keeps the scan folders they wrote, and the store shows them.
TEST(SettingsStore, AFileEditedWhileTarvikRunsIsShownAndKeptByTheNextChange) {
    testing::FixtureTree tree;
    const std::string path = tree.fileWithContent(
        "config/Tarvik/defaults.json", R"({"scanRoots": ["/Users/u/Work"], "safeFolders": []})");
    platform::JsonFileUserDefaults defaults(path);
    SettingsStore settings(defaults, kHome);
    std::vector<SettingsStore::Field> changes;
    settings.setChangeHandler([&](SettingsStore::Field field) { changes.push_back(field); });
    const std::string edited = tree.fileWithContent(
        "config/Tarvik/edited.json", R"({"scanRoots": ["/Users/u/Code"], "safeFolders": []})");
    // The rename puts a new file at the path, as an editor's save does.
    ASSERT_EQ(std::rename(edited.c_str(), path.c_str()), 0);

    // A change of the safe list makes the store look at the file again.
    settings.addSafeFolder("/Users/u/Keep");

    EXPECT_EQ(settings.scanRoots(), std::vector<std::string>{"/Users/u/Code"});
    EXPECT_EQ(settings.safeFolders(), std::vector<std::string>{"/Users/u/Keep"});
    // The outside edit of the roots is reported, though the call itself changed only safe folders.
    EXPECT_NE(std::find(changes.begin(), changes.end(), SettingsStore::Field::scanRoots),
              changes.end());
    // Fresh defaults read what is on disk, not the store's memory.
    platform::JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.stringList(SettingsStore::kScanRootsKey),
              std::vector<std::string>{"/Users/u/Code"});
}

// The user edits the lists in the settings file while Tarvik runs, with an editor that renames
// its copy over the file or one that rewrites it in place, or another Tarvik saves them while
// the change waits for its lock. The change of a list is made to the list they wrote (one entry
// added or removed on top of it), never to the one read before: their entries survive in the
// file, and the store shows every list as the file holds it.
TEST(SettingsStore, AChangeOfAListEditedInTheFileGoesOnTopOfTheEdit) {
    struct Save {
        std::string what;
        std::function<void(testing::FixtureTree&, const std::string& path, const std::string&)>
            save;
        // Saved while the change waits for the lock: the change is made again on top, later.
        bool isUnderLock = false;
    };
    const Save byRename{"renamed over it", [](testing::FixtureTree& tree, const std::string& path,
                                              const std::string& content) {
                            const std::string fresh = tree.fileWithContent("fresh.json", content);
                            ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
                        }};
    const Save inPlace{
        "in place", [](testing::FixtureTree&, const std::string& path, const std::string& content) {
            // Truncates and rewrites the same file rather than replacing it.
            std::ofstream(path, std::ios::trunc) << content;
        }};
    // Saves by rename too, but while the test holds the lock the change waits for.
    const Save underLock{"by another process that held the lock", byRename.save, true};
    struct Change {
        std::string what;
        std::function<void(SettingsStore&)> apply;
        Strings roots, items, folders;
    };
    const Strings roots{"/Users/u/Work", "/Users/u/Code"};
    const Strings items{"/Users/u/old", "/Users/u/hand"};
    const Strings folders{"/Users/u/A", "/Users/u/Photos"};
    // Each case gives the lists expected after the edit plus its change; worked: "remove a folder"
    // takes A out of the edited [A, Photos], giving [Photos], and adding Photos leaves the edited
    // list as it was.
    const std::vector<Change> changes{
        {"add a folder", [](SettingsStore& s) { s.addSafeFolder("/Users/u/Keep"); }, roots, items,
         Strings{"/Users/u/A", "/Users/u/Photos", "/Users/u/Keep"}},
        {"add the folder the user added",
         [](SettingsStore& s) { s.addSafeFolder("/Users/u/Photos"); }, roots, items, folders},
        {"remove a folder", [](SettingsStore& s) { s.removeSafeFolder("/Users/u/A"); }, roots,
         items, Strings{"/Users/u/Photos"}},
        {"add an item",
         [](SettingsStore& s) {
             s.addSafeItem(trashItem("/Users/u/new", model::CategoryID::logs, {"/Users/u/new"}));
         },
         roots, Strings{"/Users/u/old", "/Users/u/hand", "/Users/u/new"}, folders},
        {"remove an item", [](SettingsStore& s) { s.removeSafeItem("/Users/u/old"); }, roots,
         Strings{"/Users/u/hand"}, folders},
        {"add a root", [](SettingsStore& s) { s.addRoot("/Users/u/More"); },
         Strings{"/Users/u/Work", "/Users/u/Code", "/Users/u/More"}, items, folders},
        {"remove a root", [](SettingsStore& s) { s.removeRoot("/Users/u/Work"); },
         Strings{"/Users/u/Code"}, items, folders},
    };
    // Adds one entry to each list compared with the file written below, so each list differs from
    // what the store first read.
    const std::string edited = R"({"scanRoots": ["/Users/u/Work", "/Users/u/Code"],)"
                               R"( "ignoredItems": ["/Users/u/old", "/Users/u/hand"],)"
                               R"( "safeFolders": ["/Users/u/A", "/Users/u/Photos"]})";
    for (const Save& save : {byRename, inPlace, underLock}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(save.what + ", " + change.what);
            testing::FixtureTree tree;
            const std::string path = tree.fileWithContent(
                "config/Tarvik/defaults.json",
                R"({"scanRoots": ["/Users/u/Work"], "ignoredItems": ["/Users/u/old"],)"
                R"( "safeFolders": ["/Users/u/A"]})");
            platform::JsonFileUserDefaults defaults(path);
            SettingsStore store(defaults, kHome);
            std::vector<Field> signalled;
            store.setChangeHandler([&](Field field) { signalled.push_back(field); });
            testing::Occurrences readAgain;
            const auto subscription = defaults.whenReadAgain([&] { readAgain.add(); });
            if (save.isUnderLock) {
                {
                    // The lock file is the settings path plus ".lock"; a write lock on its first
                    // byte is taken through an open file description lock.
                    const platform::UniqueFd held(
                        ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                    struct flock writers {};
                    writers.l_type = F_WRLCK;
                    writers.l_whence = SEEK_SET;
                    writers.l_len = 1;
                    ASSERT_EQ(::fcntl(held.get(), F_OFD_SETLK, &writers), 0);
                    // The change is applied while the lock is held and the edit saved before the
                    // lock goes, so the change can reach the file only after the edit.
                    change.apply(store);
                    ASSERT_NO_FATAL_FAILURE(save.save(tree, path, edited));
                }
                // Saved by the defaults' own thread, which read the file again.
                ASSERT_TRUE(readAgain.waitFor(1));
                // The store then takes the file the defaults read again.
                store.readAgainIfReplaced();
            } else {
                ASSERT_NO_FATAL_FAILURE(save.save(tree, path, edited));
                change.apply(store);
            }

            EXPECT_EQ(store.scanRoots(), change.roots);
            EXPECT_EQ(store.safeItems(), change.items);
            EXPECT_EQ(store.safeFolders(), change.folders);
            // Every list differs from what was first read, so every field must have been reported.
            for (const Field field : {Field::scanRoots, Field::safeItems, Field::safeFolders}) {
                EXPECT_NE(std::find(signalled.begin(), signalled.end(), field), signalled.end())
                    << "every list took another value";
            }
            // Photos came only from the user's edit, yet it protects what it holds.
            EXPECT_TRUE(
                store.isSafe(trashItem("x", model::CategoryID::logs, {"/Users/u/Photos/a"})))
                << "the folder the user protected protects what it holds";
            // A fresh reader checks that the file, not only the store, holds each list with the
            // change on top of the edit.
            const platform::JsonFileUserDefaults reread(path);
            EXPECT_EQ(reread.stringList(SettingsStore::kScanRootsKey), change.roots);
            EXPECT_EQ(reread.stringList(SettingsStore::kSafeItemsKey), change.items);
            EXPECT_EQ(reread.stringList(SettingsStore::kSafeFoldersKey), change.folders);
        }
    }
}

} // namespace
} // namespace tarvik::services
