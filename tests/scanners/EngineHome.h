#pragma once
// One rich fixture home in the macOS layout, with something for every category, fake docker,
// xcrun, xcode-select and ps tools, and the whole catalog run over it the way the application
// runs a full scan: one thread per scanner, one shared progress, one stop source.

#include "model/ScanContext.h"
#include "model/ScanOutput.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::testing {

// What the catalog returned: each scanner's results in catalog order.
struct CatalogRun {
    std::vector<model::ScanResults> results;

    // How many scanners returned an output for category (1 in a sound catalog).
    int outputsFor(model::CategoryID category) const;
    // The output for category; an empty one when no scanner returned it.
    model::ScanOutput output(model::CategoryID category) const;
};

// Runs every scanner of the catalog at once, each on its own thread with its own copy of
// context, and waits for all of them.
CatalogRun runCatalog(const model::ScanContext& context, std::stop_token stop);

class EngineHome {
public:
    // Builds the whole fixture (real git repositories included). Points TMPDIR at the fixture's
    // per-user temporary folder until destroyed: only start scans after this.
    EngineHome();
    ~EngineHome();
    EngineHome(const EngineHome&) = delete;
    EngineHome& operator=(const EngineHome&) = delete;

    FixtureTree& tree() { return m_tree; }
    const std::string& home() const { return m_home; }
    // home + "/" + relative
    std::string path(const std::string& relative) const { return m_home + "/" + relative; }
    // tree root + "/" + relative
    std::string outside(const std::string& relative) const { return m_tree.path(relative); }

    // A scan 100 days after the fixture was made: downloads, temporary files and leftovers are
    // old, and nothing changed in the last day.
    model::ScanContext context() const;

    static const std::string& simulatorID();
    static const std::string& dockerImageID();

private:
    void makeProjects();
    void makeDeveloperData();
    void makeApplications();
    void makeEverydayData();
    void makeTools();

    FixtureTree m_tree;
    std::string m_home;
    std::optional<std::string> m_savedTemporaryFolder;
    FakeTool m_docker;
    FakeTool m_xcrun;
    FakeTool m_xcodeSelect;
    FakeTool m_ps;
};

} // namespace tarvik::testing
