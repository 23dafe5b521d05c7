#pragma once
// iPhone and iPad software updates downloaded into the Library, and the local backups of those
// devices, one row per backup titled with the device's name.

#include "model/Scanner.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class DevicesScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::devices};
    }
    // One output, under devices: the update rows (1,000,000 bytes or more) and the backup rows
    // (any size), largest first with updates before backups at equal size; a note when the
    // backup folder exists, lists nothing and Full Disk Access is missing. A backup that can't
    // be read whole gives no row.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The date in the abbreviated style without a time of day, in local time ("May 1, 2024").
    static std::string abbreviatedDate(std::chrono::system_clock::time_point date);
};

} // namespace tarvik::scanners
