/*
 * Feeds one input to every docker listing parser in turn and checks that each size read from it is
 * never negative; the other calls only have to return without crashing.
 */
#include "FuzzTargets.h"

#include "scanners/developer/DockerRecords.h"

#include <string>

namespace tarvik::fuzz {

namespace {

namespace Docker = scanners::DockerRecords;

// An absent size is skipped, so only values that were actually read get checked.
void sizes(const std::optional<std::string>& text) {
    if (text) {
        expect(Docker::parseSize(*text) >= 0, "a size is never negative");
    }
}

} // namespace

// The same bytes as each listing the docker scanner reads: container, image and disk-usage
// lines, and the volume array.
void dockerRecords(std::string_view input) {
    for (const std::string& line : Docker::lines(input)) {
        expect(!line.empty(), "lines are never empty");
    }
    for (const Docker::Container& container : Docker::containers(input)) {
        sizes(container.Size);
        static_cast<void>(Docker::isContainerID(container.ID));
    }
    for (const Docker::Image& image : Docker::images(input)) {
        sizes(image.Size);
        static_cast<void>(Docker::date(image.CreatedAt));
        static_cast<void>(Docker::isImageID(image.ID));
        static_cast<void>(Docker::isReference(image.Repository + ":" + image.Tag));
    }
    for (const Docker::DiskUsageRow& row : Docker::diskUsageRows(input)) {
        sizes(row.Size);
        sizes(row.Reclaimable);
    }
    // The volume array comes back as an optional; its entries are walked only when the input
    // parsed as such an array.
    if (const auto volumes = Docker::volumes(input)) {
        for (const Docker::Volume& volume : *volumes) {
            sizes(volume.Size);
            static_cast<void>(Docker::isVolumeName(volume.Name));
        }
    }
    // The whole input is also read as one size and as one date, because a field holding any text
    // reaches these two parsers.
    expect(Docker::parseSize(input) >= 0, "a size is never negative");
    static_cast<void>(Docker::date(std::string(input)));
}

} // namespace tarvik::fuzz
