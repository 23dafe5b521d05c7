/*
 * Gives a folder its bucket, group and package state from its enclosing folder and the Walker's
 * rules, and gives a file its bucket. A folder's traits depend only on its own path and name and
 * on its parent's traits, so each folder can be judged as soon as the walk shows it.
 */
#include "services/StorageWalkRules.h"

#include "platform/PathText.h"

#include <array>

namespace tarvik::services::StorageAnalyzer::rules {

namespace {

constexpr std::array<std::string_view, 12> kPackageSuffixes = {
    ".app",       ".photoslibrary", ".photolibrary", ".musiclibrary",
    ".tvlibrary", ".imovielibrary", ".fcpbundle",    ".sparsebundle",
    ".bundle",    ".framework",     ".xcarchive",    ".pkg"};

} // namespace

// ASCII only: bytes outside A-Z, including those of multibyte UTF-8 names, are copied unchanged.
std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

FolderTraits folderTraits(const Walker& walker, const Enclosing* enclosing, const std::string& path,
                          std::string_view name, std::optional<StorageBucket> forced) {
    FolderTraits traits;
    const std::optional<StorageBucket> inherited =
        enclosing != nullptr ? enclosing->bucket : std::nullopt;
    // Only the root takes the forced bucket; a root with no inherited bucket still goes through
    // forcedBucket below, whose answer replaces it.
    traits.bucket = enclosing == nullptr && forced ? forced : inherited;
    if (enclosing == nullptr) {
        traits.ownGroup = walker.groupFolder(path);
    }
    if (!inherited) {
        if (const auto answer = walker.forcedBucket(path, name, platform::parentFolder(path))) {
            traits.bucket = answer;
            traits.ownGroup = path;
        } else {
            traits.ownGroup = walker.groupFolder(path);
        }
    } else if (const auto place = walker.bucketOfPlace(path); place && *place != *inherited) {
        // The few folders named by their full path take their own bucket even inside one.
        traits.bucket = place;
        traits.ownGroup = path;
    }
    const std::string& group = traits.ownGroup ? *traits.ownGroup : enclosing->group;
    // An apps folder ending in .app starts its own group unless its group already is one: under a
    // root forced to apps, a child Foo.app gets its own group, while Foo.app/Helper.app stays in
    // Foo.app's.
    if (traits.bucket == StorageBucket::apps && name.ends_with(".app") &&
        !group.ends_with(".app")) {
        traits.ownGroup = path;
    }

    // The package folder itself keeps its own listable value; only the folders below it become
    // unlistable.
    if (enclosing != nullptr && enclosing->insidePackage) {
        traits.insidePackage = true;
        traits.listable = false;
    } else {
        traits.listable = traits.bucket != StorageBucket::apps;
        const std::string lower = lowered(name);
        traits.insidePackage =
            std::any_of(kPackageSuffixes.begin(), kPackageSuffixes.end(),
                        [&](std::string_view suffix) { return lower.ends_with(suffix); });
    }
    return traits;
}

StorageBucket fileBucket(std::optional<StorageBucket> folderBucket,
                         std::optional<StorageBucket> forced, std::string_view name,
                         bool rootInLibrary) {
    StorageBucket bucket = folderBucket ? *folderBucket
                           : forced     ? *forced
                                        : Walker::bucketForFileNamed(name);
    // Files that get no other bucket under a root inside the home Library count as app data.
    if (bucket == StorageBucket::other && rootInLibrary) {
        bucket = StorageBucket::appData;
    }
    return bucket;
}

} // namespace tarvik::services::StorageAnalyzer::rules
