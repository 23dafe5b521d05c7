#pragma once
// Proof that a copied file tree holds the same bytes as its original, not just the same names,
// sizes and times: every regular file of both sides is read once and compared byte for byte,
// every link by its target.

#include <cstdint>
#include <stop_token>
#include <string>

namespace tarvik::services::ContentComparison {

struct Result {
    std::int64_t matching = 0;  // entries of the original that the copy holds unchanged
    std::int64_t differing = 0; // entries missing, different or only in the copy, and entries
                                // of either side that couldn't be read
    // Folders and files of either side that weren't read because the process had no descriptor
    // to spare, even after waiting: the comparison is unfinished, whatever the other counts say.
    std::int64_t leftOut = 0;
};

// Walks both trees (links not followed, other devices not entered) and compares their regular
// files and links by relative path, at most `threads` file pairs at a time. When the process is
// out of descriptors an open waits for one (DescriptorBudget). A stop ends the comparison early,
// waits too; the caller must not trust a stopped result.
Result compare(const std::string& original, const std::string& copy, int threads,
               std::stop_token stop);

} // namespace tarvik::services::ContentComparison
