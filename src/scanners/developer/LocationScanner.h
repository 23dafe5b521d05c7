#pragma once
// The generic scanner of one category over a table of known locations: expands the rows against
// the disk, titles them, measures them 4 at a time and keeps those of 1,000,000 bytes or more,
// largest first.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/Scanner.h"
#include "scanners/developer/Location.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class InstalledApps;

class LocationScanner final : public model::Scanner {
public:
    // One future row: its paths existed when it was made.
    struct Candidate {
        std::vector<std::string> paths;
        std::string title;
        std::string detail;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // Rows smaller than this are not offered.
    static constexpr std::int64_t kMinimumSize = 1'000'000;
    static constexpr bool isLargeEnough(std::int64_t size) { return size >= kMinimumSize; }

    LocationScanner(model::CategoryID category, std::vector<Location> locations);

    std::vector<model::CategoryID> categories() const override { return {m_category}; }
    const std::vector<Location>& locations() const { return m_locations; }
    // One output for the category: the items largest first (equal sizes in candidate order),
    // no notes, no summary.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The rows of locations under the context's home folder, in table order. Reads the disk.
    static std::vector<Candidate> candidates(const std::vector<Location>& locations,
                                             const model::ScanContext& context);
    // The existing paths (lstat; a link counts as itself) an absolute pattern matches; "*"
    // segments never match names starting with ".".
    static std::vector<std::string> expand(const std::string& pattern);
    // The title of a row path under naming; apps answers appName lookups.
    static std::string title(const std::string& path, const Location::Naming& naming,
                             const InstalledApps& apps);
    // The detail of a row path; fallback is the record's own detail. Paths are shown in the "~"
    // form of home.
    static std::string detail(const std::string& path, const Location::Naming& naming,
                              const std::optional<std::string>& fallback, const std::string& home);
    // The items of the candidates that qualify, in candidate order. A stop drops the candidates
    // whose walk it interrupted.
    static std::vector<model::CleanupItem> measure(const std::vector<Candidate>& candidates,
                                                   model::CategoryID category,
                                                   const model::ScanContext& context,
                                                   std::stop_token stop);

private:
    model::CategoryID m_category;
    std::vector<Location> m_locations;
};

} // namespace tarvik::scanners
