/*
 * Holds a fixed table of each category's identifier, title, symbol name and explanation, indexed
 * by the enum's numeric value, and answers the category accessors from it. rawValue and
 * systemImage return their field directly; title passes a noted title through translation and
 * returns a note-less one unchanged. explanation translates the stored text, filling in a
 * formatted size for large files and duplicates, and builds the two counted explanations from
 * their own English forms and day thresholds. The table's order must match CategoryID's
 * declaration order, since textsOf reads a row by the enum's value and categoryFromRawValue turns
 * a matching row's index back into the enum.
 */
#include "model/CategoryID.h"

#include "model/ByteCountFormatter.h"
#include "model/Text.h"

namespace tarvik::model {

namespace {

// Thresholds quoted in the explanations; the scanners keep their own copies.
constexpr std::int64_t kLeftoverQuietDays = 30;
// Passed to the Old Downloads explanation both on its own and as the number that fills its %lld
// placeholder.
constexpr std::int64_t kOldDownloadDays = 90;
// Decimal units: formatBytes writes 200,000,000 as "200 MB", which fills the %@ of both the Large
// Files and the Old Downloads explanations, so the two texts always quote the same threshold.
constexpr std::int64_t kLargeFileBytes = 200'000'000;
// Written by formatBytes as "1 MB" for the %@ of the Duplicates explanation.
constexpr std::int64_t kDuplicateMinimumBytes = 1'000'000;

// One row of kTexts. raw is what rawValue returns and what categoryFromRawValue compares against;
// symbol is handed out unchanged by systemImage; an empty explanation key marks a category whose
// explanation() builds a counted text in code instead of reading this field.
struct CategoryTexts {
    std::string_view raw;
    Text::Key title; // an empty note: the title is a product name and stays as it is
    std::string_view symbol;
    Text::Key explanation;
};

// Row n describes CategoryID value n. Adding a category means adding its row at the same position
// as its enumerator and raising kCategoryCount; a row out of place makes every later category show
// another category's title, symbol and explanation and answer to its identifier.
constexpr std::array<CategoryTexts, kCategoryCount> kTexts{{
    {"projects",
     Text::textKey(
         "Project Builds",
         "Category: build folders (node_modules, build outputs) inside the person's projects"),
     "folder.badge.gearshape",
     Text::textKey(
         "node_modules, build outputs and virtual environments inside your projects. npm, Gradle, "
         "Xcode or SwiftPM rebuild them on the next build, which takes time and sometimes "
         "internet. "
         "Each row shows when its project last changed.",
         "Explanation above the Project Builds list")},
    {"worktrees",
     Text::textKey(
         "Git Worktrees",
         "Category: extra working copies of git repositories made with `git worktree add`"),
     "arrow.triangle.branch",
     Text::textKey(
         "Extra working copies of your git repositories, grouped by repository, often left by AI "
         "agents and parallel branches. Removing one moves its folder to the Trash; its branch and "
         "commits stay in the repository. Changes not committed in it, and files git ignores there "
         "(like .env), go with it. The main copy of a repository is never listed.",
         "Explanation above the Git Worktrees list")},
    {"xcode", Text::Key{"Xcode", ""}, "hammer",
     Text::textKey(
         "DerivedData, caches, previews and device support files are rebuilt automatically. "
         "Archives hold your uploaded builds and the symbols that make their crash reports "
         "readable. An old archive's build comes back from its git tag, but not its crash symbols; "
         "the newest archive of each app is marked Risky.",
         "Explanation above the Xcode list. Risky is the safety label (may lose data).")},
    {"simulators", Text::textKey("Simulators", "Category: iOS simulator devices and runtimes"),
     "iphone",
     Text::textKey(
         "Device: one virtual iPhone or iPad with its apps and data. Removing it keeps its iOS; a "
         "new one is created in seconds (agents and Xcode do it themselves). Runtime: an iOS "
         "version itself, shared by its devices. Removing it stops those devices until you "
         "download that iOS again. Xcode removes both for good, they don't go to the Trash. "
         "Running simulators can't be removed.",
         "Explanation above the Simulators list. Device: a virtual iPhone/iPad. Runtime: an iOS "
         "version.")},
    {"android", Text::Key{"Android", ""}, "cpu",
     Text::textKey(
         "Gradle caches and downloads come back on the next build. Emulators and system images are "
         "kept unless you select them.",
         "Explanation above the Android list")},
    {"packageCaches",
     Text::textKey("Package Caches",
                   "Category: download caches of npm, Homebrew, pip, CocoaPods and similar tools"),
     "archivebox",
     Text::textKey(
         "Download caches of npm, Yarn, Homebrew, pip, CocoaPods and other tools. They are "
         "downloaded again when needed. The Maven repository, pnpm store and browser test "
         "downloads take longer to get back.",
         "Explanation above the Package Caches list. Tool names stay as they are.")},
    {"editors",
     Text::textKey("Editors", "Category: caches of code editors (VS Code, Cursor, JetBrains IDEs)"),
     "chevron.left.forwardslash.chevron.right",
     Text::textKey(
         "Caches of VS Code, Cursor and JetBrains IDEs. Settings, extensions and projects stay.",
         "Explanation above the Editors list")},
    {"docker", Text::Key{"Docker", ""}, "shippingbox",
     Text::textKey(
         "Stopped containers, images no running container uses, build cache and volumes no "
         "container uses. Docker removes them for good, they don't go to the Trash. Check volumes "
         "carefully: they can hold databases.",
         "Explanation above the Docker list")},
    {"aiModels",
     Text::textKey("AI Models", "Category: local AI models (Ollama, LM Studio, Hugging Face)"),
     "brain",
     Text::textKey("Local AI models from Ollama, LM Studio and Hugging Face. They are often many "
                   "gigabytes to "
                   "download again, so keep the ones you still use.",
                   "Explanation above the AI Models list")},
    {"aiAgents",
     Text::textKey("AI Agents",
                   "Category: data kept by AI coding agents (Claude, Codex, Cursor, ...)"),
     "sparkles.rectangle.stack",
     Text::textKey(
         "What AI coding agents keep on this computer: Claude, ChatGPT and Codex, Cursor, "
         "Antigravity "
         "and Gemini, Qwen, Windsurf, Kiro, Trae, Cline and others. Session histories are what "
         "\"resume\" uses; anything changed in the last day is locked. Live databases and settings "
         "are never offered.",
         "Explanation above the AI Agents list. Keep \"resume\" (the agents' command) in "
         "English.")},
    {"apps",
     Text::textKey("Applications", "Category: installed apps that can be removed with their data"),
     "square.grid.2x2",
     Text::textKey(
         "Remove an app together with its own data in your Library: settings, history, caches and "
         "login agents, matched by the app's identifier. That data is what the app works with, so "
         "removing it resets the app. Hover a row to see every path. Apple apps and running apps "
         "aren't offered; apps installed for all users may need Finder to remove.",
         "Explanation above the Applications (uninstaller) list")},
    {"leftovers",
     Text::textKey("Removed Apps' Leftovers",
                   "Category: data left in the Library by apps that are no longer installed"),
     "puzzlepiece.extension", Text::Key{}}, // a counted text: see explanation()
    {"appCaches", Text::textKey("App Caches", "Category: caches apps keep in the Library"),
     "square.stack.3d.up",
     Text::textKey(
         "Temporary data apps keep to work faster. Apps recreate it; quit them before cleaning. "
         "Leave Apple system caches (com.apple.\u2026) unless you know what they hold.",
         "Explanation above the App Caches list")},
    {"logs", Text::textKey("Logs", "Category: diagnostic logs and crash reports"), "doc.text",
     Text::textKey("Diagnostic logs and crash reports of apps.",
                   "Explanation above the Logs list")},
    {"browserCaches",
     Text::textKey("Browser Caches", "Category: cached web pages and images of browsers"), "globe",
     Text::textKey(
         "Cached pages and images. Cookies, history, passwords and open tabs are not touched.",
         "Explanation above the Browser Caches list")},
    {"installers",
     Text::textKey("Installers",
                   "Category: disk images and installer packages in Downloads and Desktop"),
     "arrow.down.app",
     Text::textKey(
         "Disk images and installer packages in Downloads and Desktop. Keep the ones you need "
         "offline.",
         "Explanation above the Installers list")},
    {"oldDownloads",
     Text::textKey("Old Downloads", "Category: files that have been in Downloads for a long time"),
     "clock.arrow.circlepath", Text::Key{}}, // a counted text: see explanation()
    {"temporary",
     Text::textKey("Temporary Files", "Category: temporary files in /tmp and temp folders"),
     "hourglass",
     Text::textKey(
         "Temporary files apps and tools left in /tmp and in $TMPDIR, plus your own temp folders "
         "(~/tmp, ~/temp). Only items where nothing changed for days are shown, so running builds "
         "and agent sessions stay out.",
         "Explanation above the Temporary Files list. Keep /tmp, $TMPDIR, ~/tmp, ~/temp as they "
         "are.")},
    {"largeFiles", Text::textKey("Large Files", "Category: large files in the home folder"),
     "doc.zipper",
     Text::textKey(
         "Files of %@ or more in your home folder. Review each one before you select it.",
         "Explanation above the Large Files list. The placeholder is a file size (\"200 MB\").")},
    {"duplicates",
     Text::textKey("Duplicates", "Category: exact copies of the same file in the home folder"),
     "doc.on.doc",
     Text::textKey(
         "Files of %@ or more that have exact copies in your home folder. Open a file to see every "
         "copy and choose which to remove; one copy always stays. Copies that already share space "
         "on the disk aren't shown, since removing them frees nothing.",
         "Explanation above the Duplicates list. The placeholder is a file size (\"1 MB\").")},
    {"devices",
     Text::textKey("iPhone & iPad", "Category: iPhone and iPad backups and downloaded iOS updates"),
     "ipad.and.iphone",
     Text::textKey(
         "iPhone and iPad backups made by Finder, and downloaded iOS updates. A backup may be the "
         "only copy of a device's data: remove it only if you have a newer one or iCloud Backup.",
         "Explanation above the iPhone & iPad list. iCloud Backup is Apple's feature name.")},
    {"trash", Text::textKey("Trash", "Category: the macOS Trash"), "trash",
     Text::textKey("Files in the Trash still take space until the Trash is emptied.",
                   "Explanation above the Trash list")},
}};

// Expects a declared enumerator; the cast gives its position in kTexts.
const CategoryTexts& textsOf(CategoryID category) {
    return kTexts[static_cast<std::size_t>(category)];
}

} // namespace

// Built once on the first call and the same array returned afterwards. The cast from index to enum
// relies on the enumerators having the consecutive values 0 to 21 that their declaration order
// gives them.
const std::array<CategoryID, kCategoryCount>& allCategories() {
    static const std::array<CategoryID, kCategoryCount> all = [] {
        std::array<CategoryID, kCategoryCount> cases{};
        for (std::size_t index = 0; index < kCategoryCount; ++index) {
            cases[index] = static_cast<CategoryID>(index);
        }
        return cases;
    }();
    return all;
}

// The view points into a string literal in kTexts, so it stays valid for the whole run.
std::string_view rawValue(CategoryID category) {
    return textsOf(category).raw;
}

// Linear scan of every row with exact comparison: "projects" gives projects, while "Projects" or "
// projects" give nothing. If two rows shared a raw value, the earlier one would win.
std::optional<CategoryID> categoryFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < kCategoryCount; ++index) {
        if (kTexts[index].raw == text) {
            return static_cast<CategoryID>(index);
        }
    }
    return std::nullopt;
}

std::string title(CategoryID category) {
    const CategoryTexts& texts = textsOf(category);
    // A note-less title such as "Xcode", "Android" or "Docker" is a name kept the same in every
    // language and skips translation.
    if (texts.title.note.empty()) {
        return std::string(texts.title.key);
    }
    return Text::localized(texts.title);
}

// Returns the stored symbol name unchanged.
std::string_view systemImage(CategoryID category) {
    return textsOf(category).symbol;
}

std::string explanation(CategoryID category) {
    const CategoryTexts& texts = textsOf(category);
    // Most categories translate their stored explanation as it is; four need values filled in, and
    // two of those (leftovers and oldDownloads) have no stored explanation key and build theirs
    // here.
    switch (category) {
    case CategoryID::leftovers:
        // Passes two English texts that differ only in "days" and "day", the translator note,
        // kLeftoverQuietDays on its own, and kLeftoverQuietDays again as the value for %lld.
        return Text::localizedCount(
            "Settings, caches and data in your Library from apps that are no longer installed, "
            "grouped by app identifier. If you plan to install an app again and want its settings "
            "back, keep its row. Not shown: leftovers of a vendor whose other apps are still "
            "installed (vendors share helpers) and anything changed in the last %lld days "
            "(something still uses it).",
            "Settings, caches and data in your Library from apps that are no longer installed, "
            "grouped by app identifier. If you plan to install an app again and want its settings "
            "back, keep its row. Not shown: leftovers of a vendor whose other apps are still "
            "installed (vendors share helpers) and anything changed in the last %lld day "
            "(something still uses it).",
            "Explanation above the Removed Apps' Leftovers list. The placeholder is a number of "
            "days.",
            kLeftoverQuietDays, {kLeftoverQuietDays});
    case CategoryID::oldDownloads:
        // The argument list follows the placeholder order: %lld becomes 90 and %@ becomes "200
        // MB", the Large Files threshold, since those files are listed elsewhere.
        return Text::localizedCount(
            "Files and folders that have been in Downloads for %lld days or more. Installers and "
            "files of %@+ are listed in their own categories.",
            "Files and folders that have been in Downloads for %lld day or more. Installers and "
            "files of %@+ are listed in their own categories.",
            "Explanation above the Old Downloads list. Placeholders: days; a file size "
            "(\"200 MB\").",
            kOldDownloadDays, {kOldDownloadDays, formatBytes(kLargeFileBytes)});
    case CategoryID::largeFiles:
        // %@ becomes "200 MB".
        return Text::localized(texts.explanation.key, texts.explanation.note,
                               {formatBytes(kLargeFileBytes)});
    case CategoryID::duplicates:
        // %@ becomes "1 MB".
        return Text::localized(texts.explanation.key, texts.explanation.note,
                               {formatBytes(kDuplicateMinimumBytes)});
    default:
        // Reached by every category with a plain stored explanation; leftovers and oldDownloads
        // return earlier, so their empty keys are never translated.
        return Text::localized(texts.explanation.key, texts.explanation.note);
    }
}

} // namespace tarvik::model
