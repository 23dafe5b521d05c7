#pragma once
// The scanner interface: the categories a scanner fills and one cancellable scan.

#include "model/CategoryID.h"
#include "model/ScanContext.h"
#include "model/ScanOutput.h"

#include <stop_token>
#include <vector>

namespace tarvik::model {

class Scanner {
public:
    virtual ~Scanner() = default;

    // Fixed for the scanner's lifetime.
    virtual std::vector<CategoryID> categories() const = 0;

    // Never fails. After a stop it returns early with what it has. The result holds outputs only
    // for categories(). Safe to run at the same time as every other scanner.
    virtual ScanResults scan(const ScanContext& context, std::stop_token stop) const = 0;
};

} // namespace tarvik::model
