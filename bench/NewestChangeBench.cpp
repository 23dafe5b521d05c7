// Times the two newest-change walks on one thread and on several, side by side on one tree, in
// rotated rounds (warm cache), and checks that each pair agrees. Prints one line per walk with
// the medians in milliseconds and the ratio parallel / one thread.
//
// usage: newest-change-bench TREE [ROUNDS]

#include "model/TemporaryFolders.h"
#include "scanners/developer/ProjectActivity.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tarvik::model::TemporaryFolders::newestChange;
using tarvik::model::TemporaryFolders::newestChangeOnOneThread;
namespace ProjectActivity = tarvik::scanners::ProjectActivity;

// The project walk's limit in the application's own callers.
constexpr std::int64_t kProjectLimit = 1'000'000;
// A fixed instant passed to both temporary walks, so their answers don't depend on the clock and
// can be compared across runs.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(4'000'000'000));

// Results become text so that answers from different runs and variants can be compared as strings.
std::string describe(const std::optional<std::chrono::system_clock::time_point>& date) {
    if (!date) {
        return "none";
    }
    return *date == kNow ? std::string("now")
                         : std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                              date->time_since_epoch())
                                              .count());
}

// Every field goes into the text, so a pair agrees only when all of them match.
std::string describe(const ProjectActivity::WorkingCopyChange& change) {
    return describe(change.date) + (change.complete ? " complete" : " incomplete") +
           (change.holdsRepository ? " repository" : "") + (change.holdsClone ? " clone" : "");
}

// One walk to time: its timings across rounds and the answer from its first call, which later
// answers must equal.
struct Variant {
    Variant(const char* variantName, std::function<std::string()> variantRun)
        : name(variantName), run(std::move(variantRun)) {}

    const char* name;
    std::function<std::string()> run;
    std::vector<double> milliseconds;
    std::string answer;
};

// An even count averages the two middle values, so {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: newest-change-bench TREE [ROUNDS]\n");
        return 2;
    }
    const std::string tree = argv[1];
    // Values below 1 become 1, so every variant gets at least one timing and median never sees an
    // empty vector.
    const int rounds = argc == 3 ? std::max(1, std::stoi(argv[2])) : 7;
    // The order matters: each one-thread walk sits at an even index with its parallel twin right
    // after it, as the report below reads them.
    std::vector<Variant> variants{
        {"temporary, one thread",
         [&] { return describe(newestChangeOnOneThread(tree, {}, kNow)); }},
        {"temporary, parallel", [&] { return describe(newestChange(tree, {}, kNow)); }},
        {"project, one thread",
         [&] { return describe(ProjectActivity::newestChangeOnOneThread(tree, kProjectLimit)); }},
        {"project, parallel",
         [&] { return describe(ProjectActivity::newestChange(tree, kProjectLimit)); }},
    };
    // These first answers are untimed and become the reference for every later run.
    for (Variant& variant : variants) {
        variant.answer = variant.run(); // warms the cache
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t step = 0; step < variants.size(); ++step) {
            // Rotating the start means no walk always runs first; round 1 runs variants 1, 2, 3,
            // 0.
            Variant& variant = variants[(round + step) % variants.size()];
            const auto start = Clock::now();
            const std::string answer = variant.run();
            variant.milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // A walk that changes its answer between runs stops the benchmark at once.
            if (answer != variant.answer) {
                std::fprintf(stderr, "%s: answered %s, then %s\n", variant.name,
                             variant.answer.c_str(), answer.c_str());
                return 1;
            }
        }
    }
    int status = 0;
    // Steps of two pair entries 0–1 (temporary) and 2–3 (project).
    for (std::size_t pair = 0; pair < variants.size(); pair += 2) {
        const Variant& single = variants[pair];
        const Variant& parallel = variants[pair + 1];
        const double alone = median(single.milliseconds);
        const double spread = median(parallel.milliseconds);
        // A ratio below 1 means the parallel walk was faster.
        std::printf("%-10s one thread %8.1f ms, parallel %8.1f ms, ratio %.2f (%s)\n",
                    pair == 0 ? "temporary" : "project", alone, spread, spread / alone,
                    parallel.answer.c_str());
        // A disagreement is reported but the loop goes on, so both pairs are still printed before
        // the failing status is returned.
        if (single.answer != parallel.answer) {
            std::fprintf(stderr, "answers differ: %s on one thread, %s in parallel\n",
                         single.answer.c_str(), parallel.answer.c_str());
            status = 1;
        }
    }
    return status;
}
