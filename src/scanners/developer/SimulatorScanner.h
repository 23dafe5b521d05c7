#pragma once
// The Simulators category: every simulator device and installed simulator runtime that Xcode's
// simulator tool lists, one row each. The tool itself removes what the user picks later.

#include "model/Scanner.h"

#include <stop_token>
#include <vector>

namespace tarvik::scanners {

class SimulatorScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::simulators};
    }

    // Reads the context's tools and now (for "used 3 months ago"); no folder of the scan. A stop
    // ends the running tool, and the scan finishes with what the stopped listing gave.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;
};

} // namespace tarvik::scanners
