#include "scanners/developer/KnownLocations.h"

#include "model/Text.h"
#include "platform/Home.h"

#include <algorithm>
#include <cctype>

namespace tarvik::scanners::KnownLocations {

namespace {

using Kind = Location::Naming::Kind;
using model::Text::localized;

constexpr std::string_view kTitleNote = "Row title";
constexpr std::string_view kDetailNote = "Row detail";
constexpr std::string_view kVersionNote = "Row title, followed by a version folder name";

std::string title(std::string_view english, std::string_view note = kTitleNote) {
    return localized(english, note);
}

std::string detail(std::string_view english) {
    return localized(english, kDetailNote);
}

// A row with one path and a localised fixed title.
Location fixedRow(std::string path, std::string_view englishTitle,
                  std::optional<std::string> rowDetail = std::nullopt) {
    return {{std::move(path)},
            Location::Naming::fixed(title(englishTitle)),
            false,
            std::move(rowDetail)};
}

// The caches of a VS Code family editor: whichever of the five folders exist form one row.
Location editorCaches(const std::string& app, std::string rowTitle) {
    const std::string base = "Library/Application Support/" + app + "/";
    return {{base + "Cache", base + "CachedData", base + "CachedExtensionVSIXs",
             base + "Code Cache", base + "GPUCache"},
            Location::Naming::fixed(std::move(rowTitle)),
            false,
            "~/" + base.substr(0, base.size() - 1)};
}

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
        fixedRow("Library/Caches/com.apple.dt.Xcode", "Xcode cache"),
        fixedRow("Library/Developer/Xcode/UserData/Previews", "SwiftUI previews"),
        fixedRow("Library/Developer/CoreSimulator/Caches", "Simulator caches"),
        {{"Library/Developer/XCTestDevices"},
         Location::Naming::fixed(
             title("Test simulator clones", "Row title: simulators copied for UI tests")),
         false,
         {}},
        fixedRow("Library/Developer/DVTDownloads", "Xcode downloads"),
        {{"Library/Developer/Xcode/Archives/*"}, Location::Naming::of(Kind::archive), true, {}},
        {{"Library/Developer/Xcode/iOS Device Logs"},
         Location::Naming::fixed(
             title("Device logs", "Row title: logs copied from iPhones and iPads")),
         false,
         {}},
    };
}

std::vector<Location> makeAndroid() {
    const std::string separator(model::Text::kSeparator);
    return {
        fixedRow(".gradle/caches", "Gradle caches"),
        {{".gradle/wrapper/dists"},
         Location::Naming::name(title("Gradle wrapper", kVersionNote) + separator),
         true,
         {}},
        fixedRow(".gradle/daemon", "Gradle daemon logs"),
        fixedRow(".android/cache", "Android cache"),
        fixedRow(".android/build-cache", "Android build cache"),
        {{"Library/Caches/Google/AndroidStudio*"},
         Location::Naming::name(title("Android Studio cache", kVersionNote) + separator),
         false,
         {}},
        {{"Library/Android/sdk/system-images/*/*/*"},
         Location::Naming::of(Kind::systemImage),
         false,
         detail("Android SDK system image")},
        {{"Library/Android/sdk/ndk"},
         Location::Naming::name("NDK "),
         true,
         detail("Android NDK version; projects that pin it download it again")},
        {{"Library/Android/sdk/build-tools"},
         Location::Naming::name(
             title("Build tools", "Android row title, followed by a version number") + " "),
         true,
         detail("Android SDK build tools version")},
        {{"Library/Android/sdk/platforms"},
         Location::Naming::name(
             title("SDK platform", "Android row title, followed by a platform folder name") + " "),
         true,
         detail("Android SDK platform")},
        {{".gradle/jdks"},
         Location::Naming::name("Gradle JDK \u00B7 "),
         true,
         detail("Java downloaded by Gradle toolchains")},
    };
}

std::vector<Location> makePackageCaches() {
    return {
        fixedRow(".npm/_cacache", "npm cache"),
        fixedRow("Library/Caches/Yarn", "Yarn cache"),
        fixedRow(".yarn/berry/cache", "Yarn Berry cache"),
        fixedRow("Library/pnpm/store", "pnpm store",
                 detail("Projects link their packages from here")),
        fixedRow(".bun/install/cache", "Bun cache"),
        fixedRow("Library/Caches/Homebrew", "Homebrew downloads"),
        fixedRow("Library/Caches/pip", "pip cache"),
        fixedRow(".cache/uv", "uv cache"),
        fixedRow("Library/Caches/CocoaPods", "CocoaPods cache"),
        fixedRow("Library/Caches/org.swift.swiftpm", "Swift Package Manager cache"),
        fixedRow("Library/Caches/org.carthage.CarthageKit", "Carthage cache"),
        fixedRow("Library/Caches/go-build", "Go build cache"),
        fixedRow(".cargo/registry/cache", "Cargo downloads"),
        fixedRow(".cargo/registry/index", "Cargo registry index"),
        {{".cargo/git/db", ".cargo/git/checkouts"},
         Location::Naming::fixed(title("Cargo git dependencies")),
         false,
         "~/.cargo/git"},
        fixedRow("go/pkg/mod", "Go modules",
                 detail("Projects download them again on the next build")),
        fixedRow(".pub-cache/hosted", "Dart and Flutter packages",
                 detail("`flutter pub get` downloads them again")),
        fixedRow(".nuget/packages", "NuGet packages"),
        fixedRow(".local/share/NuGet/http-cache", "NuGet HTTP cache"),
        fixedRow(
            "Library/Caches/pypoetry", "Poetry cache",
            detail("Includes Poetry's virtual environments; `poetry install` creates them again")),
        fixedRow("Library/Caches/node-gyp", "node-gyp headers"),
        fixedRow("Library/Caches/electron", "Electron downloads"),
        fixedRow("Library/Caches/electron-builder", "electron-builder cache"),
        fixedRow("Library/Caches/deno", "Deno cache"),
        fixedRow("Library/Caches/typescript", "TypeScript cache"),
        fixedRow("Library/Caches/composer", "Composer cache"),
        fixedRow(".cache/prisma", "Prisma engines"),
        fixedRow("Library/Caches/ms-playwright", "Playwright browsers",
                 detail("Tests need `npx playwright install` afterwards")),
        fixedRow(".cache/puppeteer", "Puppeteer browsers"),
        fixedRow(".m2/repository", "Maven repository",
                 detail("May hold artifacts you installed locally")),
    };
}

std::vector<Location> makeAIModels() {
    return {
        fixedRow(".ollama/models", "Ollama models",
                 detail("All models pulled with Ollama; `ollama pull` downloads them again")),
        {{".lmstudio/models/*"}, Location::Naming::of(Kind::parentAndName), true, {}},
        {{".cache/lm-studio/models/*"}, Location::Naming::of(Kind::parentAndName), true, {}},
        {{".cache/huggingface/hub"}, Location::Naming::of(Kind::huggingFace), true, {}},
    };
}

std::vector<Location> makeDevices() {
    return {
        {{"Library/iTunes/iPhone Software Updates"},
         Location::Naming::name(""),
         true,
         detail("Downloaded iPhone update; Finder downloads it again when needed")},
        {{"Library/iTunes/iPad Software Updates"},
         Location::Naming::name(""),
         true,
         detail("Downloaded iPad update; Finder downloads it again when needed")},
    };
}

std::vector<Location> makeEditors() {
    return {
        editorCaches("Code", title("VS Code caches")),
        editorCaches("Cursor", title("Cursor caches")),
        editorCaches("Windsurf", title("Windsurf caches")),
        {{"Library/Caches/JetBrains/*"},
         Location::Naming::name(
             title("JetBrains cache", "Row title, followed by a product folder name") +
             std::string(model::Text::kSeparator)),
         false,
         {}},
        fixedRow("Library/Caches/Zed", "Zed cache"),
    };
}

std::vector<Location> makeBrowsers() {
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

std::set<std::string> makeClaimedCacheFolders() {
    constexpr std::string_view prefix = "Library/Caches/";
    std::set<std::string> claimed;
    for (const auto* table : {&xcode(), &android(), &packageCaches(), &editors(), &browsers()}) {
        for (const Location& location : *table) {
            for (const std::string& path : location.paths) {
                if (path.compare(0, prefix.size(), prefix) != 0) {
                    continue;
                }
                std::string_view rest = std::string_view(path).substr(prefix.size());
                while (!rest.empty() && rest.front() == '/') {
                    rest.remove_prefix(1);
                }
                const std::string_view first = rest.substr(0, rest.find('/'));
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

const std::set<std::string>& claimedCacheFolders() {
    static const std::set<std::string> claimed = makeClaimedCacheFolders();
    return claimed;
}

const std::array<std::string_view, 10>& syncServiceFolders() {
    return kSyncServiceFolders;
}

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
    return std::find(kClientFolders.begin(), kClientFolders.end(), first) != kClientFolders.end() ||
           startsWith(first, "Dropbox") || startsWith(first, "OneDrive");
}

bool isSyncServiceData(std::string_view path, std::string_view home) {
    for (const std::string_view entry : kSyncServiceFolders) {
        const std::string full = std::string(home) + "/" + std::string(entry);
        if (path == full || startsWith(path, full + "/")) {
            return true;
        }
    }
    const std::string lower = lowered(path);
    if (!startsWith(lower, lowered(std::string(home) + "/Library/"))) {
        return false;
    }
    static constexpr std::array<std::string_view, 5> kMarkers = {
        "clouddocs", "fileprovider", "cloudkit", "com.apple.bird", "com.apple.cloudd"};
    return std::any_of(kMarkers.begin(), kMarkers.end(), [&](std::string_view marker) {
        return lower.find(marker) != std::string::npos;
    });
}

bool isSyncServiceData(std::string_view path) {
    const std::string& home = platform::homeDirectory();
    // Without a usable home folder nothing is known to belong to it.
    return !home.empty() && isSyncServiceData(path, home);
}

} // namespace tarvik::scanners::KnownLocations
