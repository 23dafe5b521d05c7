/*
 * Names every fuzz entry for the fuzzers and the replay, and holds the one check they all share,
 * which stops the process when a result breaks a promise.
 */
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

namespace tarvik::fuzz {

const std::vector<Target>& targets() {
    // A function-local static, so the list is built once on the first call and each later call
    // gets the same vector by reference.
    static const std::vector<Target> all = {
        {"plist", &propertyList},
        {"docker", &dockerRecords},
        {"simctl", &simulatorLists},
        {"editor", &editorFiles},
        {"agents", &agentFolders},
        {"git", &gitOutput},
        {"update-manifest", &updateManifest},
        {"update-archive", &updateArchive},
        {"signed-list", &signedFileList},
    };
    return all;
}

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz target: broken promise: %s\n", what);
        // Aborting rather than throwing ends the run at once, so the fuzzer records the input as a
        // crash.
        std::abort();
    }
}

} // namespace tarvik::fuzz
