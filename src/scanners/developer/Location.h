#pragma once
// One row of a known-locations table: home-relative folders and how each found row is titled.

#include <optional>
#include <string>
#include <vector>

namespace tarvik::scanners {

struct Location {
    // How a row is titled.
    struct Naming {
        enum class Kind {
            fixed,         // text is the title
            name,          // text is a prefix, followed by the row's own name
            parentAndName, // "parent · name"
            appName,       // the name read as an application identifier
            derivedData,   // "Project-hash" build-data folder of the IDE
            archive,       // an archive bundle; its date goes into the detail
            systemImage,   // api/tag/abi folders of an emulator system image
            huggingFace,   // "kind--owner--model" folders of the model hub cache
        };
        Kind kind = Kind::fixed;
        std::string text;

        static Naming fixed(std::string title) { return {Kind::fixed, std::move(title)}; }
        static Naming name(std::string prefix) { return {Kind::name, std::move(prefix)}; }
        static Naming of(Kind kind) { return {kind, {}}; }

        friend bool operator==(const Naming&, const Naming&) = default;
    };

    // Relative to the home folder, "/" between segments; a segment may hold "*". Never empty.
    std::vector<std::string> paths;
    Naming naming;
    // Each visible entry of a matched folder becomes its own row (single-path rows only).
    bool perChild = false;
    // The row's detail line; when absent the naming or the path gives one.
    std::optional<std::string> detail;

    friend bool operator==(const Location&, const Location&) = default;
};

} // namespace tarvik::scanners
