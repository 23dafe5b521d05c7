#pragma once
// The user's Trash as one row, removed by emptying the Trash; measured again after a cleanup.

#include "model/Scanner.h"

#include <stop_token>
#include <vector>

namespace tarvik::scanners {

class TrashScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::trash};
    }
    // Exactly one output, under trash, holding exactly one row (id "trash") and no summary. The
    // Trash is the context's trash (the user's standard one when null): every trash folder of
    // the home and the other disks. A hard link counts once; unreadable entries inside count
    // nothing. When a trash folder can't be read (the folder itself, or a folder on the way to
    // it), or a stop ended a measurement (only one of 4,096 entries or more), the row says the
    // size is unknown and the output holds one note. Reads nothing else of the context but home
    // and the other-disk roots.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;
};

} // namespace tarvik::scanners
