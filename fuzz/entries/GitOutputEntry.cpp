#include "FuzzTargets.h"

#include "scanners/developer/Git.h"
#include "scanners/developer/WorktreeFinder.h"

#include <string>

namespace tarvik::fuzz {

// The same bytes as each git output the scanners read: status lines, the NUL-separated
// ls-files names, the filter keys of git config, a ".git" file and the rev-list count.
void gitOutput(std::string_view input) {
    using scanners::Git;
    std::size_t length = 0;
    for (const std::string_view line : Git::lines(input)) {
        expect(!line.empty(), "lines are never empty");
        length += line.size();
    }
    expect(length <= input.size(), "lines are pieces of the text");
    const std::int64_t names = Git::nulSeparatedCount(input);
    expect(names >= 0 && static_cast<std::size_t>(names) <= input.size(),
           "no more names than bytes");
    if (const auto switches = Git::filterSwitches(input)) {
        expect(switches->size() % 2 == 0, "switches come in pairs");
        for (std::size_t index = 0; index < switches->size(); index += 2) {
            expect((*switches)[index] == "-c", "each setting follows -c");
        }
    }
    const std::string folder = Git::gitFolderNamed("/work/project", input);
    expect(!folder.empty(), "a git folder is named");
    if (const auto count = scanners::WorktreeFinder::commitCount(input)) {
        expect(*count >= 0, "a commit count is never negative");
    }
}

} // namespace tarvik::fuzz
