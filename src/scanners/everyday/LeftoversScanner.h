#pragma once
// Data that removed applications left in ~/Library, grouped by the bundle identifier it is named
// after, offered once nothing installed or running owns it and nothing touched it for 30 days.

#include "model/Scanner.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class LeftoversScanner final : public model::Scanner {
public:
    // leftovers.
    std::vector<model::CategoryID> categories() const override;

    // One row per removed application, with all its places, largest first; four rows are built
    // at once. An identifier whose places can't all be measured, fingerprinted and read whole
    // gives no row; after a stop the rows finished before are returned.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The row title for an identifier: "com.example.my-app" gives "My app (com.example)".
    static std::string displayName(std::string_view identifier);
};

} // namespace tarvik::scanners
