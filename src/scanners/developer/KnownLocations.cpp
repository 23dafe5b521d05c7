/*
 * Holds the fixed tables of home-relative folders that tools fill with rebuildable data, and
 * answers whether a path belongs to a sync client or to the system's own sync services. Each table
 * is built by a make function on the first call to its accessor and is kept in a function-local
 * static. claimedCacheFolders is derived from five of those tables, so asking for it builds them.
 * The sync checks compare a path against the home folder: the client check by its first component
 * below home, and the service check by fixed prefixes and then by markers.
 */
#include "scanners/developer/KnownLocations.h"

#include "model/Text.h"
#include "platform/Home.h"

#include <algorithm>
#include <cctype>

namespace tarvik::scanners::KnownLocations {

namespace {

using Kind = Location::Naming::Kind;
using model::Text::localized;

// A row with one path and a localised fixed title.
Location fixedRow(std::string path, std::string rowTitle,
                  std::optional<std::string> rowDetail = std::nullopt) {
    // Builds the aggregate as paths, naming, flag and detail; a fixed row always has one path and
    // the flag false.
    return {{std::move(path)},
            Location::Naming::fixed(std::move(rowTitle)),
            false,
            std::move(rowDetail)};
}

// The caches of a VS Code family editor: whichever of the five folders exist form one row.
Location editorCaches(const std::string& app, std::string rowTitle) {
    // base ends in a slash so each cache folder can be appended. The detail drops that slash and
    // adds "~/", so "Code" gives "~/Library/Application Support/Code".
    const std::string base = "Library/Application Support/" + app + "/";
    return {{base + "Cache", base + "CachedData", base + "CachedExtensionVSIXs",
             base + "Code Cache", base + "GPUCache"},
            Location::Naming::fixed(std::move(rowTitle)),
            false,
            "~/" + base.substr(0, base.size() - 1)};
}

// Rows whose naming comes from a kind or a prefix set the flag true, except the device logs and
// simulator clones rows, which use fixed titles.
std::vector<Location> makeXcode() {
    return {
        {{"Library/Developer/Xcode/DerivedData"},
         Location::Naming::of(Kind::derivedData),
         true,
         {}},
        {{"Library/Developer/Xcode/*DeviceSupport"},
         Location::Naming::of(Kind::parentAndName),
         true,
         {}},
        fixedRow("Library/Caches/com.apple.dt.Xcode", localized("Xcode cache", "Row title")),
        fixedRow("Library/Developer/Xcode/UserData/Previews",
                 localized("SwiftUI previews", "Row title")),
        fixedRow("Library/Developer/CoreSimulator/Caches",
                 localized("Simulator caches", "Row title")),
        {{"Library/Developer/XCTestDevices"},
         Location::Naming::fixed(
             localized("Test simulator clones", "Row title: simulators copied for UI tests")),
         false,
         {}},
        fixedRow("Library/Developer/DVTDownloads", localized("Xcode downloads", "Row title")),
        {{"Library/Developer/Xcode/Archives/*"}, Location::Naming::of(Kind::archive), true, {}},
        {{"Library/Developer/Xcode/iOS Device Logs"},
         Location::Naming::fixed(
             localized("Device logs", "Row title: logs copied from iPhones and iPads")),
         false,
         {}},
    };
}

std::vector<Location> makeAndroid() {
    // A copy of the shared separator, appended to the prefixes of rows whose title is followed by
    // a folder name.
    const std::string separator(model::Text::kSeparator);
    return {
        fixedRow(".gradle/caches", localized("Gradle caches", "Row title")),
        {{".gradle/wrapper/dists"},
         Location::Naming::name(
             localized("Gradle wrapper", "Row title, followed by a version folder name") +
             separator),
         true,
         {}},
        fixedRow(".gradle/daemon", localized("Gradle daemon logs", "Row title")),
        fixedRow(".android/cache", localized("Android cache", "Row title")),
        fixedRow(".android/build-cache", localized("Android build cache", "Row title")),
        {{"Library/Caches/Google/AndroidStudio*"},
         Location::Naming::name(
             localized("Android Studio cache", "Row title, followed by a version folder name") +
             separator),
         false,
         {}},
        {{"Library/Android/sdk/system-images/*/*/*"},
         Location::Naming::of(Kind::systemImage),
         false,
         localized("Android SDK system image", "Row detail")},
        {{"Library/Android/sdk/ndk"},
         Location::Naming::name("NDK "),
         true,
         localized("Android NDK version; projects that pin it download it again", "Row detail")},
        {{"Library/Android/sdk/build-tools"},
         Location::Naming::name(
             localized("Build tools", "Android row title, followed by a version number") + " "),
         true,
         localized("Android SDK build tools version", "Row detail")},
        {{"Library/Android/sdk/platforms"},
         Location::Naming::name(
             localized("SDK platform", "Android row title, followed by a platform folder name") +
             " "),
         true,
         localized("Android SDK platform", "Row detail")},
        {{".gradle/jdks"},
         Location::Naming::name("Gradle JDK \u00B7 "),
         true,
         localized("Java downloaded by Gradle toolchains", "Row detail")},
    };
}

// Every row here is a fixed title over one folder, except the Cargo git row, which joins db and
// checkouts under the detail "~/.cargo/git".
std::vector<Location> makePackageCaches() {
    return {
        fixedRow(".npm/_cacache", localized("npm cache", "Row title")),
        fixedRow("Library/Caches/Yarn", localized("Yarn cache", "Row title")),
        fixedRow(".yarn/berry/cache", localized("Yarn Berry cache", "Row title")),
        fixedRow("Library/pnpm/store", localized("pnpm store", "Row title"),
                 localized("Projects link their packages from here", "Row detail")),
        fixedRow(".bun/install/cache", localized("Bun cache", "Row title")),
        fixedRow("Library/Caches/Homebrew", localized("Homebrew downloads", "Row title")),
        fixedRow("Library/Caches/pip", localized("pip cache", "Row title")),
        fixedRow(".cache/uv", localized("uv cache", "Row title")),
        fixedRow("Library/Caches/CocoaPods", localized("CocoaPods cache", "Row title")),
        fixedRow("Library/Caches/org.swift.swiftpm",
                 localized("Swift Package Manager cache", "Row title")),
        fixedRow("Library/Caches/org.carthage.CarthageKit",
                 localized("Carthage cache", "Row title")),
        fixedRow("Library/Caches/go-build", localized("Go build cache", "Row title")),
        fixedRow(".cargo/registry/cache", localized("Cargo downloads", "Row title")),
        fixedRow(".cargo/registry/index", localized("Cargo registry index", "Row title")),
        {{".cargo/git/db", ".cargo/git/checkouts"},
         Location::Naming::fixed(localized("Cargo git dependencies", "Row title")),
         false,
         "~/.cargo/git"},
        fixedRow("go/pkg/mod", localized("Go modules", "Row title"),
                 localized("Projects download them again on the next build", "Row detail")),
        fixedRow(".pub-cache/hosted", localized("Dart and Flutter packages", "Row title"),
                 localized("`flutter pub get` downloads them again", "Row detail")),
        fixedRow(".nuget/packages", localized("NuGet packages", "Row title")),
        fixedRow(".local/share/NuGet/http-cache", localized("NuGet HTTP cache", "Row title")),
        fixedRow(
            "Library/Caches/pypoetry", localized("Poetry cache", "Row title"),
            localized("Includes Poetry's virtual environments; `poetry install` creates them again",
                      "Row detail")),
        fixedRow("Library/Caches/node-gyp", localized("node-gyp headers", "Row title")),
        fixedRow("Library/Caches/electron", localized("Electron downloads", "Row title")),
        fixedRow("Library/Caches/electron-builder",
                 localized("electron-builder cache", "Row title")),
        fixedRow("Library/Caches/deno", localized("Deno cache", "Row title")),
        fixedRow("Library/Caches/typescript", localized("TypeScript cache", "Row title")),
        fixedRow("Library/Caches/composer", localized("Composer cache", "Row title")),
        fixedRow(".cache/prisma", localized("Prisma engines", "Row title")),
        fixedRow("Library/Caches/ms-playwright", localized("Playwright browsers", "Row title"),
                 localized("Tests need `npx playwright install` afterwards", "Row detail")),
        fixedRow(".cache/puppeteer", localized("Puppeteer browsers", "Row title")),
        fixedRow(".m2/repository", localized("Maven repository", "Row title"),
                 localized("May hold artifacts you installed locally", "Row detail")),
    };
}

// Unlike the cache tables, none of these paths lies under "Library/Caches/", so
// claimedCacheFolders does not read this table.
std::vector<Location> makeAIModels() {
    return {
        fixedRow(".ollama/models", localized("Ollama models", "Row title"),
                 localized("All models pulled with Ollama; `ollama pull` downloads them again",
                           "Row detail")),
        {{".lmstudio/models/*"}, Location::Naming::of(Kind::parentAndName), true, {}},
        {{".cache/lm-studio/models/*"}, Location::Naming::of(Kind::parentAndName), true, {}},
        {{".cache/huggingface/hub"}, Location::Naming::of(Kind::huggingFace), true, {}},
    };
}

// An empty name prefix leaves the folder's own name as the whole title.
std::vector<Location> makeDevices() {
    return {
        {{"Library/iTunes/iPhone Software Updates"},
         Location::Naming::name(""),
         true,
         localized("Downloaded iPhone update; Finder downloads it again when needed",
                   "Row detail")},
        {{"Library/iTunes/iPad Software Updates"},
         Location::Naming::name(""),
         true,
         localized("Downloaded iPad update; Finder downloads it again when needed", "Row detail")},
    };
}

std::vector<Location> makeEditors() {
    return {
        editorCaches("Code", localized("VS Code caches", "Row title")),
        editorCaches("Cursor", localized("Cursor caches", "Row title")),
        editorCaches("Windsurf", localized("Windsurf caches", "Row title")),
        {{"Library/Caches/JetBrains/*"},
         Location::Naming::name(
             localized("JetBrains cache", "Row title, followed by a product folder name") +
             std::string(model::Text::kSeparator)),
         false,
         {}},
        fixedRow("Library/Caches/Zed", localized("Zed cache", "Row title")),
    };
}

// Brand names are not passed through localized; the two Arc rows cover two cache folders under the
// same title.
std::vector<Location> makeBrowsers() {
    // Each brand row has one path, a fixed title, the flag false and no detail.
    const auto brand = [](std::string path, std::string name) {
        return Location{{std::move(path)}, Location::Naming::fixed(std::move(name)), false, {}};
    };
    return {
        brand("Library/Caches/com.apple.Safari", "Safari"),
        brand("Library/Caches/Google/Chrome", "Google Chrome"),
        brand("Library/Caches/Google/Chrome Canary", "Chrome Canary"),
        brand("Library/Caches/Chromium", "Chromium"),
        brand("Library/Caches/Microsoft Edge", "Microsoft Edge"),
        brand("Library/Caches/BraveSoftware/Brave-Browser", "Brave"),
        brand("Library/Caches/Arc", "Arc"),
        brand("Library/Caches/company.thebrowser.Browser", "Arc"),
        brand("Library/Caches/Firefox", "Firefox"),
        brand("Library/Caches/com.operasoftware.Opera", "Opera"),
        brand("Library/Caches/Vivaldi", "Vivaldi"),
        brand("Library/Caches/Yandex/YandexBrowser", "Yandex Browser"),
    };
}

// Takes the first component after "Library/Caches/" of each path in the five tables. For example,
// "Library/Caches/Google/Chrome" gives "Google", and "Library/Caches/com.apple.dt.Xcode" gives
// itself. The set folds repeats such as "Google" from Chrome, Chrome Canary and Android Studio
// into one entry. Calling the accessors builds those tables first if they have not been built yet.
std::set<std::string> makeClaimedCacheFolders() {
    constexpr std::string_view prefix = "Library/Caches/";
    std::set<std::string> claimed;
    // aiModels and devices are left out; none of their paths lies under "Library/Caches/".
    for (const auto* table : {&xcode(), &android(), &packageCaches(), &editors(), &browsers()}) {
        for (const Location& location : *table) {
            for (const std::string& path : location.paths) {
                // Paths elsewhere, such as ".npm/_cacache", claim nothing.
                if (path.compare(0, prefix.size(), prefix) != 0) {
                    continue;
                }
                std::string_view rest = std::string_view(path).substr(prefix.size());
                // Extra slashes after the prefix are skipped, so "Library/Caches//x" still claims
                // "x".
                while (!rest.empty() && rest.front() == '/') {
                    rest.remove_prefix(1);
                }
                const std::string_view first = rest.substr(0, rest.find('/'));
                // Empty when a path is the prefix alone, which must not claim a folder.
                if (!first.empty()) {
                    claimed.emplace(first);
                }
            }
        }
    }
    return claimed;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Home-relative and matched case-sensitively by isSyncServiceData; the accessor returns this array
// in this order.
constexpr std::array<std::string_view, 10> kSyncServiceFolders = {
    "Library/Caches/CloudKit",
    "Library/Caches/com.apple.bird",
    "Library/Caches/com.apple.cloudd",
    "Library/Caches/com.apple.cloudkit",
    "Library/Caches/com.apple.FileProvider",
    "Library/Application Support/CloudDocs",
    "Library/Application Support/FileProvider",
    "Library/Mobile Documents",
    "Library/CloudStorage",
    "Library/Daemon Containers",
};

} // namespace

// A function-local static is built once, even when several threads make the first call; later
// calls return the same table.
const std::vector<Location>& xcode() {
    static const std::vector<Location> table = makeXcode();
    return table;
}

const std::vector<Location>& android() {
    static const std::vector<Location> table = makeAndroid();
    return table;
}

const std::vector<Location>& packageCaches() {
    static const std::vector<Location> table = makePackageCaches();
    return table;
}

const std::vector<Location>& aiModels() {
    static const std::vector<Location> table = makeAIModels();
    return table;
}

const std::vector<Location>& devices() {
    static const std::vector<Location> table = makeDevices();
    return table;
}

const std::vector<Location>& editors() {
    static const std::vector<Location> table = makeEditors();
    return table;
}

const std::vector<Location>& browsers() {
    static const std::vector<Location> table = makeBrowsers();
    return table;
}

// Built on its first call, which builds the five tables it reads if needed.
const std::set<std::string>& claimedCacheFolders() {
    static const std::set<std::string> claimed = makeClaimedCacheFolders();
    return claimed;
}

const std::array<std::string_view, 10>& syncServiceFolders() {
    return kSyncServiceFolders;
}

// Only the first component below home is compared. For home "/Users/a", "/Users/a/Dropbox
// (Personal)/x" is true through the "Dropbox" prefix; "/Users/a" itself fails the slash check, and
// "/Users/a/" leaves an empty first component that matches nothing.
bool isInSyncedHomeFolder(std::string_view path, std::string_view home) {
    const std::string homeSlash = std::string(home) + "/";
    if (!startsWith(path, homeSlash)) {
        return false;
    }
    std::string_view rest = path.substr(homeSlash.size());
    while (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    const std::string_view first = rest.substr(0, rest.find('/'));
    static constexpr std::array<std::string_view, 12> kClientFolders = {
        "Google Drive", "My Drive",     "Box",         "Box Sync",
        "MEGA",         "pCloud Drive", "Yandex.Disk", "Yandex.Disk.localized",
        "Nextcloud",    "ownCloud",     "Sync",        "Creative Cloud Files",
    };
    // Exact, case-sensitive names, except Dropbox and OneDrive, whose folder names may carry a
    // suffix after the prefix.
    return std::find(kClientFolders.begin(), kClientFolders.end(), first) != kClientFolders.end() ||
           startsWith(first, "Dropbox") || startsWith(first, "OneDrive");
}

bool isSyncServiceData(std::string_view path, std::string_view home) {
    for (const std::string_view entry : kSyncServiceFolders) {
        const std::string full = std::string(home) + "/" + std::string(entry);
        // The added slash keeps a sibling such as "Library/CloudStorageOld" from matching
        // "Library/CloudStorage".
        if (path == full || startsWith(path, full + "/")) {
            return true;
        }
    }
    // The remaining check ignores case: both the path and the home Library prefix are lower-cased
    // before comparing.
    const std::string lower = lowered(path);
    if (!startsWith(lower, lowered(std::string(home) + "/Library/"))) {
        return false;
    }
    static constexpr std::array<std::string_view, 5> kMarkers = {
        "clouddocs", "fileprovider", "cloudkit", "com.apple.bird", "com.apple.cloudd"};
    // A marker anywhere in the lower-cased path counts; for example,
    // ".../Library/Containers/x/CloudKit/y" holds "cloudkit" and is true.
    return std::any_of(kMarkers.begin(), kMarkers.end(), [&](std::string_view marker) {
        return lower.find(marker) != std::string::npos;
    });
}

// An empty home would turn every entry into a root-level path, so the check returns false before
// building any of them.
bool isSyncServiceData(std::string_view path) {
    const std::string& home = platform::homeDirectory();
    // Without a usable home folder nothing is known to belong to it.
    return !home.empty() && isSyncServiceData(path, home);
}

} // namespace tarvik::scanners::KnownLocations
