#pragma once
// The contents of a file tree as SHA-256 digests, so that a copy can be proven to hold the same
// bytes as its original and not just the same names, sizes and times.

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>

namespace tarvik::services {

struct ContentDigests {
    // Relative path ("" for a single file given as the root) to what it holds: "f" and the
    // SHA-256 of a regular file, "l" and the target of a symbolic link.
    std::map<std::string, std::string> entries;
    // Entries that could not be read or examined, plus one when the walk could not start or
    // was stopped; such entries are missing from the map.
    std::int64_t unreadable = 0;

    // Walks root once (links not followed, other devices not entered) and reads every regular
    // file once, at most `threads` files at a time. A stop ends it early (counted unreadable).
    static ContentDigests of(const std::string& root, int threads, std::stop_token stop);

    // How many entries of original the copy holds with the same content, and how many it does
    // not: entries missing or different in the copy, and entries only the copy has.
    struct Comparison {
        std::int64_t matching = 0;
        std::int64_t differing = 0;
    };
    static Comparison compare(const ContentDigests& original, const ContentDigests& copy);
};

} // namespace tarvik::services
