#pragma once
// The fixed, ordered list of scanners a full scan runs.

#include "model/Scanner.h"
#include "scanners/developer/DockerScanState.h"

#include <memory>
#include <vector>

namespace tarvik::scanners {

class ScannerCatalog {
public:
    // The nineteen scanners, each at its fixed position. The Docker scanner records each scan
    // into dockerScanState, which its owner shares with the removal engine (a private one when
    // null).
    explicit ScannerCatalog(std::shared_ptr<DockerScanState> dockerScanState);

    const std::vector<std::unique_ptr<model::Scanner>>& all() const { return m_scanners; }

    const std::shared_ptr<DockerScanState>& dockerScanState() const { return m_dockerScanState; }

    // The scanners whose categories include category, in catalog order.
    std::vector<const model::Scanner*> scannersFor(model::CategoryID category) const;

private:
    std::shared_ptr<DockerScanState> m_dockerScanState;
    std::vector<std::unique_ptr<model::Scanner>> m_scanners;
};

} // namespace tarvik::scanners
