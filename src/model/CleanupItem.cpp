/*
 * Decides how risky removing a cleanup item is and which paths a removal touches. safetyFor takes
 * the first path of a Trash removal, or an empty string for any other removal, then applies a
 * per-category rule built from substring, prefix and suffix tests on that path, the removal's
 * variant type or fields of the item. Some categories honour the item's stored safetyLevel and
 * fall back to a default only when it is unset; others ignore it. safety() supplies the home
 * folder from PathDisplay.
 */
#include "model/CleanupItem.h"

#include "model/PathDisplay.h"

#include <string_view>

namespace tarvik::model {

namespace {

bool contains(std::string_view path, std::string_view literal) {
    return path.find(literal) != std::string_view::npos;
}

bool startsWith(std::string_view path, std::string_view literal) {
    return path.substr(0, literal.size()) == literal;
}

bool endsWith(std::string_view path, std::string_view literal) {
    return path.size() >= literal.size() && path.substr(path.size() - literal.size()) == literal;
}

// The last component with a trailing "/" ignored.
std::string_view lastName(std::string_view path) {
    // size > 1 keeps a lone "/" intact; "/a/b//" is trimmed to "/a/b" and yields "b".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Anything under a JetBrains cache folder asks first; every other path of editors, logs and
// browser caches is marked safe.
Safety jetBrainsRule(std::string_view path) {
    return contains(path, "/Library/Caches/JetBrains/") ? Safety::askAI : Safety::safe;
}

Safety appCachesRule(std::string_view path) {
    const bool insideContainer =
        contains(path, "/Library/Containers/") || contains(path, "/Library/Group Containers/");
    // Inside an app container, other than its Mail Downloads folder, any com.apple. in the path
    // asks first; elsewhere only a last component starting with com.apple. does, so
    // "/Library/Caches/com.apple.Safari" asks and "/Library/Caches/Foo" is safe.
    if (insideContainer && !endsWith(path, "/Mail Downloads")) {
        return contains(path, "com.apple.") ? Safety::askAI : Safety::safe;
    }
    return startsWith(lastName(path), "com.apple.") ? Safety::askAI : Safety::safe;
}

// Volumes are risky and build cache safe; non-Docker removals and every other Docker operation ask
// first.
Safety dockerRule(const Removal& removal) {
    const auto* docker = std::get_if<DockerRemoval>(&removal);
    if (docker == nullptr) {
        return Safety::askAI;
    }
    if (std::holds_alternative<DockerVolume>(docker->operation)) {
        return Safety::risky;
    }
    if (std::holds_alternative<DockerBuildCache>(docker->operation)) {
        return Safety::safe;
    }
    return Safety::askAI;
}

} // namespace

Safety safetyFor(const CleanupItem& item, const std::string& home) {
    // Stays empty for a removal that is not a Trash move or has no targets, so the path tests
    // below then fail and each category's default applies.
    std::string examined;
    if (const auto* trash = std::get_if<TrashRemoval>(&item.removal);
        trash != nullptr && !trash->targets.empty()) {
        examined = trash->targets.front().path;
    }
    const std::string_view path = examined;
    // The item's own level when set, the given fallback otherwise; categories that don't call this
    // ignore safetyLevel.
    const auto stored = [&](Safety fallback) { return item.safetyLevel.value_or(fallback); };

    switch (item.category) {
    case CategoryID::projects:
        return stored(Safety::safe);
    case CategoryID::worktrees:
        return stored(Safety::risky);
    case CategoryID::xcode:
        // Archives honour a stored level; app bundles in /Applications always ask first, whatever
        // the item stores.
        if (contains(path, "/Xcode/Archives/")) {
            return stored(Safety::risky);
        }
        if (startsWith(path, "/Applications/") && endsWith(path, ".app")) {
            return Safety::askAI;
        }
        return Safety::safe;
    case CategoryID::simulators:
        // Runtimes always ask first; devices honour a stored level.
        if (std::holds_alternative<SimulatorRuntime>(item.removal)) {
            return Safety::askAI;
        }
        return stored(Safety::askAI);
    case CategoryID::android:
        if (contains(path, "/.android/avd/")) {
            return Safety::risky;
        }
        if (contains(path, "/Library/Caches/Google/AndroidStudio") ||
            contains(path, "/Android/sdk/") || contains(path, "/.gradle/jdks/")) {
            return Safety::askAI;
        }
        return Safety::safe;
    case CategoryID::packageCaches:
        if (endsWith(path, "/.m2/repository")) {
            return Safety::risky;
        }
        if (endsWith(path, "/pnpm/store") || contains(path, "ms-playwright") ||
            contains(path, "/.cache/puppeteer") || endsWith(path, "/pypoetry")) {
            return Safety::askAI;
        }
        return Safety::safe;
    case CategoryID::editors:
    case CategoryID::logs:
    case CategoryID::browserCaches:
        return jetBrainsRule(path);
    case CategoryID::docker:
        return dockerRule(item.removal);
    case CategoryID::aiModels:
        return Safety::askAI;
    case CategoryID::aiAgents:
        return stored(Safety::askAI);
    case CategoryID::apps:
        return Safety::risky;
    case CategoryID::leftovers:
        return item.userData.empty() ? Safety::safe : Safety::askAI;
    case CategoryID::appCaches:
        return appCachesRule(path);
    case CategoryID::installers:
    case CategoryID::oldDownloads:
        return Safety::askAI;
    case CategoryID::temporary:
        if (item.safetyLevel) {
            return *item.safetyLevel;
        }
        // A stored level wins; otherwise items under home, such as "/Users/me/tmp/a" with home
        // "/Users/me", ask first, and those elsewhere like /tmp are safe. The added "/" keeps
        // "/Users/meg" from matching, and an empty home never matches.
        return !home.empty() && startsWith(path, home + "/") ? Safety::askAI : Safety::safe;
    case CategoryID::largeFiles:
        return Safety::risky;
    case CategoryID::duplicates:
        return Safety::askAI;
    case CategoryID::devices:
        return contains(path, "/MobileSync/Backup/") ? Safety::risky : Safety::safe;
    case CategoryID::trash:
        return Safety::risky;
    }
    // Reached only for a value outside the declared enumerators.
    return Safety::askAI;
}

Safety CleanupItem::safety() const {
    return safetyFor(*this, PathDisplay::home());
}

bool CleanupItem::canMoveToAnotherDisk() const {
    // Needs at least one Trash path and no lock; worktrees never qualify.
    return !removalPaths(removal).empty() && !lockedReason && category != CategoryID::worktrees;
}

// Only Trash removals yield paths; every other kind gives an empty list.
std::vector<std::string> removalPaths(const Removal& removal) {
    std::vector<std::string> paths;
    if (const auto* trash = std::get_if<TrashRemoval>(&removal)) {
        paths.reserve(trash->targets.size());
        for (const FileTarget& target : trash->targets) {
            paths.push_back(target.path);
        }
    }
    return paths;
}

} // namespace tarvik::model
