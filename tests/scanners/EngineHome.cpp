/*
 * Builds a fake macOS-style home inside a FixtureTree and runs the scanner catalog over it. The
 * home holds files sized and placed so each scan category finds something, and fake docker, xcrun,
 * xcode-select and ps tools give canned answers. The constructor fills the tree through the make*
 * helpers and points TMPDIR into it until destruction. context() points system paths, tools and
 * the trash into the tree. runCatalog gives each scanner its own thread and a copy of that
 * context, then stores each scanner's results at its catalog index.
 */
#include "EngineHome.h"

#include "AppsHome.h"
#include "GitTestKit.h"
#include "ScanTestKit.h"

#include "model/CategoryID.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/Trash.h"
#include "platform/UserDirectories.h"
#include "scanners/ScannerCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

namespace tarvik::testing {

namespace {

using namespace std::chrono_literals;

// Above the 1,000,000-byte floor of the location rows on any block size.
constexpr std::int64_t kLarge = 1'100'000;

// Returned by simulatorID and written as the udid in the xcrun simctl list answer, so the expected
// id "sim:device:" plus this value can be built without a fixture.
const std::string kSimulator = "11111111-2222-3333-4444-555555555555";
// Built once at static initialization; the fake docker's image ls line carries it and
// dockerImageID returns it.
const std::string kImage = "sha256:" + std::string(64, '1');

// Content that no other file of the fixture has, of length bytes.
std::string distinctContent(std::size_t length, char seed) {
    std::string content(length, '\0');
    // The output depends only on length and seed. The two photo copies reuse one call's result,
    // while the other calls use their own seeds ('p', 'd'), so their bytes differ from each other.
    unsigned state = static_cast<unsigned char>(seed);
    for (char& byte : content) {
        // Unsigned arithmetic wraps modulo 2^32, so this step is well defined; the char cast then
        // keeps bits 16 to 23 of the new state as the byte.
        state = state * 1'103'515'245u + 12'345u;
        byte = static_cast<char>(state >> 16);
    }
    return content;
}

// The expected row title "Xcode-beta 16.0" takes its version from the CFBundleShortVersionString
// set here.
std::string xcodePlist(const std::string& identifier) {
    return xmlPlist({{"CFBundleIdentifier", identifier}, {"CFBundleShortVersionString", "16.0"}});
}

} // namespace

// Counts the scanners whose results hold category as a key, even with no items; the tests expect
// exactly 1.
int CatalogRun::outputsFor(model::CategoryID category) const {
    return static_cast<int>(std::count_if(results.begin(), results.end(), [&](const auto& result) {
        return result.contains(category);
    }));
}

// Searches results in catalog order and returns the first scanner's output for category. When none
// has it, the result is a default ScanOutput, which looks the same as an empty one, so outputsFor
// is the check for presence.
model::ScanOutput CatalogRun::output(model::CategoryID category) const {
    for (const model::ScanResults& result : results) {
        if (const auto found = result.find(category); found != result.end()) {
            return found->second;
        }
    }
    return {};
}

CatalogRun runCatalog(const model::ScanContext& context, std::stop_token stop) {
    const scanners::ScannerCatalog catalog(nullptr);
    const auto& scanners = catalog.all();
    CatalogRun run;
    // Sized before any thread starts, so the vector never reallocates while workers write; each
    // worker writes only its own slot, so no lock is needed.
    run.results.resize(scanners.size());
    {
        // The jthreads join in their destructors when this block closes, which is what makes run
        // complete before it is returned.
        std::vector<std::jthread> workers;
        workers.reserve(scanners.size());
        for (std::size_t index = 0; index < scanners.size(); ++index) {
            // index and a copy of context are captured by value, one per thread; run, scanners and
            // stop are shared by reference and outlive the joins.
            workers.emplace_back([&, index, own = context] {
                run.results[index] = scanners[index]->scan(own, stop);
            });
        }
    }
    return run;
}

// m_tree is declared first in the class, so it is built before m_home and the four FakeTools are
// initialized from its paths.
EngineHome::EngineHome()
    : m_home(m_tree.folder("home")), m_docker(m_tree.path("tools"), "docker"),
      m_xcrun(m_tree.path("tools"), "xcrun"), m_xcodeSelect(m_tree.path("tools"), "xcode-select"),
      m_ps(m_tree.path("tools"), "ps") {
    for (const char* folder : {"Applications", "System/Applications", "bin", "media", "data"}) {
        m_tree.folder(folder);
    }
    makeProjects();
    makeDeveloperData();
    makeApplications();
    makeEverydayData();
    makeTools();
    // The per-user temporary folder comes from the environment; nothing else may be walked.
    if (const char* saved = std::getenv("TMPDIR")) {
        m_savedTemporaryFolder = saved;
    }
    ::setenv("TMPDIR", m_tree.folder("user-tmp").c_str(), 1);
    m_tree.file("user-tmp/session.log", 8192);
    ::unsetenv("DOCKER_HOST");
}

// Resets TMPDIR to the saved value, or removes it when none was set. The environment is
// process-wide, so this only undoes what this instance changed.
EngineHome::~EngineHome() {
    if (m_savedTemporaryFolder) {
        ::setenv("TMPDIR", m_savedTemporaryFolder->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

const std::string& EngineHome::simulatorID() {
    return kSimulator;
}

const std::string& EngineHome::dockerImageID() {
    return kImage;
}

// A real repository with an ignored build folder and a second worktree; large and duplicate
// files where the walk goes.
void EngineHome::makeProjects() {
    const std::string shop = path("Code/shop");
    // The .gitignore makes node_modules an ignored folder; the projects row expects
    // home/Code/shop/node_modules titled shop.
    makeRepository(shop, {{"package.json", "{\"name\":\"shop\"}\n"},
                          {".gitignore", "node_modules/\n"},
                          {"src/index.js", "console.log('shop')\n"}});
    m_tree.fileWithContent("home/Code/shop/node_modules/left-pad/index.js",
                           distinctContent(40'000, 'p'));
    // Runs git in shop to add a linked worktree at home/Code/shop-feature on a new branch named
    // feature.
    gitIn(shop, {"worktree", "add", "-q", "-b", "feature", "../shop-feature"});
    writeText(path("Code/shop-feature/src/index.js"), "console.log('feature')\n");

    m_tree.file("home/Movies/film.mkv", 300'000'000, Allocation::sparse);
    // One buffer written to two paths gives byte-identical files, the pair the duplicates category
    // groups.
    const std::string copy = distinctContent(1'200'000, 'd');
    m_tree.fileWithContent("home/Documents/photos.zip", copy);
    m_tree.fileWithContent("home/Pictures/photos copy.zip", copy);
}

// Xcode, simulators, Android, package caches, editors, AI models and an AI agent's sessions.
void EngineHome::makeDeveloperData() {
    // xcode-select reports this bundle's Developer folder (see makeTools); the expected xcode rows
    // list Xcode-beta.app but not this one.
    m_tree.fileWithContent("Applications/Xcode.app/Contents/Info.plist",
                           xcodePlist("com.apple.dt.Xcode"));
    m_tree.folder("Applications/Xcode.app/Contents/Developer");
    m_tree.fileWithContent("Applications/Xcode-beta.app/Contents/Info.plist",
                           xcodePlist("com.apple.dt.Xcode"));
    m_tree.file("Applications/Xcode-beta.app/Contents/MacOS/Xcode", kLarge);
    m_tree.file("home/Library/Developer/Xcode/DerivedData/Shop-abcdefghijklmnop/Build/index",
                kLarge);

    m_tree.file("home/.gradle/caches/modules-2/files.bin", kLarge);
    m_tree.file("home/.android/avd/Pixel_8.avd/userdata.img", 200'000);
    m_tree.fileWithContent("home/.android/avd/Pixel_8.ini", "path=Pixel_8.avd\n");

    m_tree.file("home/.npm/_cacache/content/blob", kLarge);
    m_tree.file("home/Library/Caches/Yarn/v6/blob", kLarge);
    m_tree.file("home/Library/Application Support/Code/CachedData/blob", kLarge);
    m_tree.file("home/.ollama/models/blobs/sha256-model", kLarge);

    // Claude Code is installed (its program is in a program folder) and kept a session.
    m_tree.file("bin/claude", 10);
    std::string project = path("Code/shop");
    std::replace(project.begin(), project.end(), '/', '-');
    std::replace(project.begin(), project.end(), '.', '-');
    // The folder name is the repository path with '/' and '.' turned into '-'. For a home at
    // /tmp/a.b/home it is -tmp-a-b-home-Code-shop, and expectedRows derives the same name.
    m_tree.file("home/.claude/projects/" + project + "/session.jsonl", kLarge);
}

// An installed application with data and a cache, and the data of one that was removed.
void EngineHome::makeApplications() {
    // The bundle, preferences, cache and logs all carry com.example.reader; EngineTest expects the
    // app row to remove all four.
    m_tree.fileWithContent("Applications/Reader.app/Contents/Info.plist",
                           xmlPlist({{"CFBundleIdentifier", "com.example.reader"},
                                     {"CFBundleShortVersionString", "2.1"}}));
    m_tree.file("Applications/Reader.app/Contents/MacOS/Reader", 300'000);
    m_tree.file("home/Library/Preferences/com.example.reader.plist", 4'000);
    m_tree.file("home/Library/Caches/com.example.reader/data.bin", kLarge);
    m_tree.file("home/Library/Logs/com.example.reader/reader.log", kLarge);

    // No bundle in the tree carries org.sample.oldtool, so these two entries are expected as one
    // leftovers row.
    m_tree.file("home/Library/Application Support/org.sample.oldtool/state.db", 30'000);
    m_tree.file("home/Library/Preferences/org.sample.oldtool.plist", 2'000);
}

// Browser caches, downloads, temporary files, a device backup and the Trash.
void EngineHome::makeEverydayData() {
    m_tree.file("home/Library/Caches/Firefox/cache2/entry", kLarge);

    // Setup.dmg is expected under installers, report.pdf under oldDownloads and the sparse
    // dataset.tar under largeFiles.
    m_tree.file("home/Downloads/Setup.dmg", 8192);
    m_tree.file("home/Downloads/report.pdf", 8192);
    m_tree.file("home/Downloads/dataset.tar", 250'000'000, Allocation::sparse);

    // system/tmp is the temporary root context() sets; home/tmp lies inside the home.
    m_tree.file("system/tmp/build-output.log", 8192);
    m_tree.file("home/tmp/notes.txt", 8192);

    const std::string backup = "home/Library/Application Support/MobileSync/Backup/00008110-1/";
    m_tree.fileWithContent(backup + "Info.plist", xmlPlist({{"Device Name", "Ann's iPhone"},
                                                            {"Product Version", "17.5"}}));
    m_tree.file(backup + "Manifest.db", 8192);

    // A Trash with files and info folders under data, the root context() passes to
    // platform::Trash.
    m_tree.file("data/Trash/files/old draft.txt", 8192);
    m_tree.fileWithContent(
        "data/Trash/info/old draft.txt.trashinfo",
        "[Trash Info]\nPath=/old%20draft.txt\nDeletionDate=2024-01-01T00:00:00\n");
}

// docker answers with one image and no container; xcrun lists one simulator device; ps lists no
// emulator.
void EngineHome::makeTools() {
    // Each docker call after context inspect passes --host with this URL, so the responses below
    // are keyed on the exact string context inspect prints.
    const std::string host = "unix://" + path(".docker/run/docker.sock");
    m_docker.respondTo({"context", "inspect"}, printing(host + "\n"));
    m_docker.respondTo({"--host", host, "info"}, printing("27.0.1\n"));
    // Empty output: no containers.
    m_docker.respondTo({"--host", host, "ps", "-a", "-q"}, printing(""));
    m_docker.respondTo({"--host", host, "image", "ls"},
                       printing("{\"ID\":\"" + kImage +
                                "\",\"Repository\":\"app\",\"Tag\":\"1\",\"Size\":\"2GB\"}\n"));

    m_xcodeSelect.respond(
        printing(m_tree.path("Applications/Xcode.app/Contents/Developer") + "\n"));
    m_xcrun.respondTo({"simctl", "list"},
                      printing(R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-5":[
                               {"udid":")" +
                               kSimulator +
                               R"(","name":"iPhone 15","state":"Shutdown","isAvailable":true,
                                "dataPathSize":2000000000}]}})"));
    m_xcrun.respondTo({"simctl", "runtime"}, printing("{}"));
    m_ps.respond(printing("/usr/bin/login\n/bin/zsh\n"));
}

// Each call makes a new progress object, so separate runs don't share counters.
model::ScanContext EngineHome::context() const {
    model::ScanContext context;
    context.home = m_home;
    context.roots = {m_home};
    context.progress = std::make_shared<model::ScanProgress>();
    // 100 days after every file was made, so files count as old by age and none as changed in the
    // last day.
    context.now = std::chrono::system_clock::now() + 100 * 24h;
    context.fullDiskAccess = true;
    context.tools.set("git", kSystemGit);
    context.tools.set("docker", m_docker.path());
    context.tools.set("xcrun", m_xcrun.path());
    context.tools.set("xcode-select", m_xcodeSelect.path());
    context.tools.set("ps", m_ps.path());
    // Paths are derived from the home first, and UserDirectories::apply is given a lookup that
    // answers nullopt for every name. The sets below then move the application, program, disk and
    // temporary roots into the tree.
    context.systemPaths = platform::SystemPaths::standard(m_home);
    platform::UserDirectories::apply(context.systemPaths, m_home, [](const std::string&) {
        return std::optional<std::string>();
    });
    context.systemPaths.set(platform::SystemPaths::kApplications, {m_tree.path("Applications")});
    context.systemPaths.set(platform::SystemPaths::kSystemApplications,
                            {m_tree.path("System/Applications")});
    context.systemPaths.set(platform::SystemPaths::kProgramFolders, {m_tree.path("bin")});
    context.systemPaths.set(platform::SystemPaths::kOtherDiskRoots, {m_tree.path("media")});
    context.systemPaths.set(platform::SystemPaths::kTemporaryRoots, {m_tree.path("system/tmp")});
    // An empty list, so no application counts as running.
    context.runningApps =
        std::make_shared<platform::FixedRunningApps>(std::vector<platform::RunningApp>{});
    context.trash = std::make_shared<const platform::Trash>(m_home, m_tree.path("data"),
                                                            std::vector<std::string>{});
    return context;
}

} // namespace tarvik::testing
