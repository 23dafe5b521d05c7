#pragma once
// The twelve kinds of storage that the storage analysis counts in, with their titles, symbols
// and colours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::services {

enum class StorageBucket {
    apps,
    developer,
    photos,
    videos,
    music,
    documents,
    archives,
    deviceBackups,
    mail,
    appData,
    trash,
    other,
};

inline constexpr std::size_t kStorageBucketCount = 12;

// All cases in declaration order.
const std::array<StorageBucket, kStorageBucketCount>& allStorageBuckets();

// The case name: the identifier stored in statistics and printed by the probe.
std::string_view rawValue(StorageBucket bucket);

// The case whose name equals text exactly.
std::optional<StorageBucket> storageBucketFromRawValue(std::string_view text);

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::string title(StorageBucket bucket);
std::string_view systemImage(StorageBucket bucket);
Rgb color(StorageBucket bucket);

} // namespace tarvik::services
