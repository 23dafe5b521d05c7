#include "scanners/ScannerCatalog.h"

#include <algorithm>

namespace tarvik::scanners::ScannerCatalog {

namespace {

std::vector<std::unique_ptr<model::Scanner>> makeCatalog() {
    std::vector<std::unique_ptr<model::Scanner>> scanners;
    // Filled in their fixed order as the scanners are built.
    return scanners;
}

} // namespace

const std::vector<std::unique_ptr<model::Scanner>>& all() {
    static const std::vector<std::unique_ptr<model::Scanner>> catalog = makeCatalog();
    return catalog;
}

std::vector<const model::Scanner*> scannersFor(model::CategoryID category) {
    std::vector<const model::Scanner*> matching;
    for (const auto& scanner : all()) {
        const auto categories = scanner->categories();
        if (std::find(categories.begin(), categories.end(), category) != categories.end()) {
            matching.push_back(scanner.get());
        }
    }
    return matching;
}

} // namespace tarvik::scanners::ScannerCatalog
