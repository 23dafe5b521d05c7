// Every input the fuzzers found (a crash, a hang or a memory blow-up, since fixed) and every
// seed runs through its target's entry point again. A broken promise aborts the test; a hang
// that came back runs into the test's time-out.

#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvik::fuzz::Target;

std::vector<fs::path> inputs(const fs::path& folder) {
    std::vector<fs::path> found;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class FuzzRegression : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, FindingsAndSeedsRunCleanly) {
    const Target target = GetParam();
    const fs::path source = TARVIK_SOURCE_DIR;
    const auto seeds = inputs(source / "fuzz/corpus" / target.name);
    EXPECT_FALSE(seeds.empty()) << "every target has a seed corpus";
    auto all = inputs(source / "tests/fuzz-regressions" / target.name);
    all.insert(all.end(), seeds.begin(), seeds.end());
    for (const fs::path& file : all) {
        SCOPED_TRACE(file.string());
        target.run(contents(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, testing::ValuesIn(tarvik::fuzz::targets()),
                         [](const testing::TestParamInfo<Target>& target) {
                             std::string name(target.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
