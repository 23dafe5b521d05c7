#include "services/StorageBucket.h"

#include "model/Text.h"

namespace tarvik::services {

namespace {

struct BucketFacts {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    Rgb color;
};

constexpr std::array<BucketFacts, kStorageBucketCount> kFacts = {{
    {"apps", "Applications", "square.grid.2x2", {255, 106, 19}},
    {"developer", "Developer", "hammer", {194, 65, 12}},
    {"photos", "Photos", "photo", {245, 165, 36}},
    {"videos", "Videos", "film", {229, 72, 77}},
    {"music", "Music & Audio", "music.note", {214, 64, 159}},
    {"documents", "Documents", "doc.text", {62, 99, 221}},
    {"archives", "Archives & Disk Images", "archivebox", {142, 78, 198}},
    {"deviceBackups", "iPhone & iPad Backups", "ipad.and.iphone", {18, 165, 148}},
    {"mail", "Mail & Messages", "envelope", {0, 144, 255}},
    {"appData", "App Data & Caches", "square.stack.3d.up", {124, 111, 100}},
    {"trash", "Trash", "trash", {168, 162, 158}},
    {"other", "Other Files", "doc", {232, 201, 169}},
}};

const BucketFacts& facts(StorageBucket bucket) {
    return kFacts[static_cast<std::size_t>(bucket)];
}

} // namespace

const std::array<StorageBucket, kStorageBucketCount>& allStorageBuckets() {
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

std::optional<StorageBucket> storageBucketFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
        if (kFacts[index].raw == text) {
            return static_cast<StorageBucket>(index);
        }
    }
    return std::nullopt;
}

std::string title(StorageBucket bucket) {
    return model::Text::localized(facts(bucket).title, "The name of a kind of storage");
}

std::string_view systemImage(StorageBucket bucket) {
    return facts(bucket).symbol;
}

Rgb color(StorageBucket bucket) {
    return facts(bucket).color;
}

} // namespace tarvik::services
