/*
 * Keeps one table row per storage bucket (raw name, title key, symbol name, colour) indexed by the
 * enum's value, and answers every per-bucket lookup from it. The rows must number
 * kStorageBucketCount and follow the enum's declaration order, since facts turns the enum into a
 * row index and storageBucketFromRawValue turns a row index back into the enum.
 */
#include "services/StorageBucket.h"

#include "model/Text.h"

namespace tarvik::services {

namespace {

struct BucketFacts {
    std::string_view raw;
    model::Text::Key title;
    std::string_view symbol;
    Rgb color;
};

// Row i describes the case whose value is i; the raw names are what the statistics store, so a
// name changed here no longer maps back to its case for totals stored under the old one.
constexpr std::array<BucketFacts, kStorageBucketCount> kFacts = {{
    {"apps",
     model::Text::textKey("Applications", "The name of a kind of storage"),
     "square.grid.2x2",
     {255, 106, 19}},
    {"developer",
     model::Text::textKey("Developer", "The name of a kind of storage"),
     "hammer",
     {194, 65, 12}},
    {"photos",
     model::Text::textKey("Photos", "The name of a kind of storage"),
     "photo",
     {245, 165, 36}},
    {"videos",
     model::Text::textKey("Videos", "The name of a kind of storage"),
     "film",
     {229, 72, 77}},
    {"music",
     model::Text::textKey("Music & Audio", "The name of a kind of storage"),
     "music.note",
     {214, 64, 159}},
    {"documents",
     model::Text::textKey("Documents", "The name of a kind of storage"),
     "doc.text",
     {62, 99, 221}},
    {"archives",
     model::Text::textKey("Archives & Disk Images", "The name of a kind of storage"),
     "archivebox",
     {142, 78, 198}},
    {"deviceBackups",
     model::Text::textKey("iPhone & iPad Backups", "The name of a kind of storage"),
     "ipad.and.iphone",
     {18, 165, 148}},
    {"mail",
     model::Text::textKey("Mail & Messages", "The name of a kind of storage"),
     "envelope",
     {0, 144, 255}},
    {"appData",
     model::Text::textKey("App Data & Caches", "The name of a kind of storage"),
     "square.stack.3d.up",
     {124, 111, 100}},
    {"trash",
     model::Text::textKey("Trash", "The name of a kind of storage"),
     "trash",
     {168, 162, 158}},
    {"other",
     model::Text::textKey("Other Files", "The name of a kind of storage"),
     "doc",
     {232, 201, 169}},
}};

// No range check: bucket must be one of the declared cases.
const BucketFacts& facts(StorageBucket bucket) {
    return kFacts[static_cast<std::size_t>(bucket)];
}

} // namespace

const std::array<StorageBucket, kStorageBucketCount>& allStorageBuckets() {
    // Built once, on first call, by casting 0 to 11 to the enum, which holds because the cases are
    // numbered from 0 without gaps.
    static const std::array<StorageBucket, kStorageBucketCount> all = [] {
        std::array<StorageBucket, kStorageBucketCount> buckets{};
        for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
            buckets[index] = static_cast<StorageBucket>(index);
        }
        return buckets;
    }();
    return all;
}

std::string_view rawValue(StorageBucket bucket) {
    return facts(bucket).raw;
}

// A linear search with exact, case-sensitive matching: "photos" gives photos, "Photos" gives
// nothing.
std::optional<StorageBucket> storageBucketFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
        if (kFacts[index].raw == text) {
            return static_cast<StorageBucket>(index);
        }
    }
    return std::nullopt;
}

std::string title(StorageBucket bucket) {
    // The title is looked up from its key on each call.
    return model::Text::localized(facts(bucket).title);
}

std::string_view systemImage(StorageBucket bucket) {
    return facts(bucket).symbol;
}

Rgb color(StorageBucket bucket) {
    return facts(bucket).color;
}

} // namespace tarvik::services
