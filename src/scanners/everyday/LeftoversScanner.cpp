/*
 * Finds data that uninstalled applications left under ~/Library and turns it into leftovers rows.
 * scan reads what is installed and running once, then gathers places named by identifiers from the
 * candidate folders and from launch agents whose program is gone. It keeps identifiers whose
 * places are all quiet and unowned, and folds chains of identifiers into their shortest kept
 * prefix. Rows are built four at a time through LeftoverRows::build and sorted largest first. The
 * same cutoff in seconds serves both the lstat check here and the full measurement in build.
 */
#include "scanners/everyday/LeftoversScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/Graphemes.h"
#include "platform/RunningApps.h"
#include "scanners/KnownFolder.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/InstalledApps.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/everyday/InstalledIdentifiers.h"
#include "scanners/everyday/LeftoverRows.h"
#include "scanners/everyday/UnicodeCharacters.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using namespace std::chrono_literals;

// 2,592,000 seconds is 30 × 86,400.
constexpr std::chrono::seconds kQuietTime = 2'592'000s; // 30 days
// Passed to Concurrency::map as the number of rows built at once.
constexpr std::int64_t kParallelRows = 4;

// Folders directly in ~/Library whose entries are named by identifiers; Containers joins them only
// with full disk access.
constexpr std::array<std::string_view, 6> kCandidateFolders = {
    "Application Support", "Preferences", "Saved Application State",
    "HTTPStorages",        "WebKit",      "Application Scripts"};

// substr clamps to the text's size, so a prefix longer than the text simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Identifiers with their places, in the order first met.
struct Leftover {
    std::string identifier;
    std::vector<std::string> places;
};

// m_index maps an identifier to its slot in m_leftovers. Places of one identifier therefore
// collect in one entry, while identifiers keep first-met order. Identifiers are matched exactly,
// case included. take moves the vector out without clearing m_index, so one Gathered serves one
// gather call.
class Gathered {
public:
    void add(const std::string& identifier, std::string path) {
        // try_emplace inserts only when the identifier is absent. The index stored is the size
        // before push_back, which is the new entry's slot.
        const auto [found, isNew] = m_index.try_emplace(identifier, m_leftovers.size());
        if (isNew) {
            m_leftovers.push_back({identifier, {}});
        }
        m_leftovers[found->second].places.push_back(std::move(path));
    }
    std::vector<Leftover> take() { return std::move(m_leftovers); }

private:
    std::vector<Leftover> m_leftovers;
    std::map<std::string, std::size_t> m_index;
};

std::vector<Leftover> gather(const model::ScanContext& context) {
    const std::string library = context.home + "/Library/";
    Gathered gathered;
    std::vector<std::string_view> folders(kCandidateFolders.begin(), kCandidateFolders.end());
    if (context.fullDiskAccess) {
        folders.push_back("Containers");
    }
    for (const std::string_view folder : folders) {
        const std::string parent = library + std::string(folder);
        if (!isKnownFolder(context.home, parent)) {
            continue;
        }
        for (const std::string& name : model::FileInfo::children(parent)) {
            // Hidden entries are skipped, and a name that yields no identifier adds nothing.
            if (startsWith(name, ".")) {
                continue;
            }
            if (const auto identifier = InstalledIdentifiers::identifier(name)) {
                gathered.add(*identifier, parent + "/" + name);
            }
        }
    }
    // Launch agents whose program is gone.
    const std::string agents = library + "LaunchAgents";
    // When LaunchAgents fails the check, only the candidate folders' finds are returned.
    if (!isKnownFolder(context.home, agents)) {
        return gathered.take();
    }
    for (const std::string& name : model::FileInfo::children(agents)) {
        if (!endsWith(name, ".plist")) {
            continue;
        }
        const std::string path = agents + "/" + name;
        const auto program = InstalledIdentifiers::launchAgentProgram(path);
        struct stat status {};
        // An agent counts only when it names an absolute program path on which lstat fails. lstat
        // doesn't follow links, so a link left at the program path counts as present. The
        // identifier comes from the plist's file name.
        if (!program || !startsWith(*program, "/") || ::lstat(program->c_str(), &status) == 0) {
            continue;
        }
        if (const auto identifier = InstalledIdentifiers::identifier(name)) {
            gathered.add(*identifier, path);
        }
    }
    return gathered.take();
}

// What is installed or running now, read once per scan.
struct Present {
    std::set<std::string> identifiers; // lower-cased
    std::set<std::string> vendors;
    std::set<std::string> running; // lower-cased
};

Present present(const model::ScanContext& context) {
    Present now;
    // Read once, so every isOwned call compares against the same snapshot.
    now.identifiers = InstalledIdentifiers::installedIdentifiers(context.systemPaths);
    for (const std::string& identifier : now.identifiers) {
        now.vendors.insert(InstalledIdentifiers::vendor(identifier));
    }
    for (const std::string& identifier : platform::runningIdentifiers(context.runningApps.get())) {
        now.running.insert(UnicodeCharacters::lowercased(identifier));
    }
    return now;
}

// A place is quiet when its own modification time is at or before the cutoff, or when lstat can't
// read it. Changes deeper inside are caught later by LeftoverRows' measurement. Example: a place
// modified 31 days ago passes a 30-day cutoff.
bool isQuiet(const std::vector<std::string>& places, std::int64_t cutoffSeconds) {
    return std::all_of(places.begin(), places.end(), [&](const std::string& place) {
        struct stat status {};
        return ::lstat(place.c_str(), &status) != 0 || status.st_mtim.tv_sec <= cutoffSeconds;
    });
}

// Ownership is tested in order: an Apple prefix, a claimed cache folder (exact identifier), a
// running app, a vendor shared with an installed identifier, a dot-bounded prefix relation in
// either direction, then the registry. Example: installed "com.example.app" owns both
// "com.example.app.helper" and "com.example".
bool isOwned(const std::string& identifier, const Present& now, const InstalledApps& registry) {
    const std::string lower = UnicodeCharacters::lowercased(identifier);
    if (startsWith(lower, "com.apple.") ||
        KnownLocations::claimedCacheFolders().contains(identifier) || now.running.contains(lower) ||
        now.vendors.contains(InstalledIdentifiers::vendor(lower))) {
        return true;
    }
    const bool related =
        std::any_of(now.identifiers.begin(), now.identifiers.end(), [&](const std::string& x) {
            // The trailing dot keeps "com.example.application" from matching "com.example.app".
            return x == lower || startsWith(lower, x + ".") || startsWith(x, lower + ".");
        });
    return related || registry.find(identifier).has_value();
}

// A helper's or agent's identifier joins the shortest kept identifier it continues, longest
// first, so that a chain of identifiers ends as one leftover with all places.
std::vector<Leftover> folded(std::vector<Leftover> kept) {
    // order starts as 0…n-1 and is stable-sorted by grapheme count, longest first; equal lengths
    // keep gathered order.
    std::vector<std::size_t> order(kept.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::vector<std::size_t> lengths;
    std::vector<std::string> lowered;
    for (const Leftover& leftover : kept) {
        lengths.push_back(model::Graphemes::count(leftover.identifier));
        lowered.push_back(UnicodeCharacters::lowercased(leftover.identifier));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    std::vector<bool> removed(kept.size(), false);
    // Example: with a, a.b and a.b.c kept, a.b.c goes first and joins a, the shortest non-removed
    // prefix; then a.b joins a. a's places end as a's own, then a.b.c's, then a.b's.
    for (const std::size_t k : order) {
        std::optional<std::size_t> into;
        for (std::size_t x = 0; x < kept.size(); ++x) {
            // Removed entries can't receive places, so nothing is moved into a leftover that is
            // already dropped.
            if (x == k || removed[x] || !startsWith(lowered[k], lowered[x] + ".")) {
                continue;
            }
            // Among prefixes of equal length, the first met is kept.
            if (!into || lengths[x] < lengths[*into]) {
                into = x;
            }
        }
        if (into) {
            removed[k] = true;
            auto& target = kept[*into].places;
            target.insert(target.end(), kept[k].places.begin(), kept[k].places.end());
        }
    }
    std::vector<Leftover> result;
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (!removed[index]) {
            result.push_back(std::move(kept[index]));
        }
    }
    return result;
}

} // namespace

std::vector<model::CategoryID> LeftoversScanner::categories() const {
    return {model::CategoryID::leftovers};
}

model::ScanResults LeftoversScanner::scan(const model::ScanContext& context,
                                          std::stop_token stop) const {
    const Present now = present(context);
    const InstalledApps registry(context.systemPaths);
    // The cutoff is now minus 30 days, in whole seconds since the epoch; duration_cast truncates
    // toward zero.
    const std::int64_t cutoffSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                           (context.now - kQuietTime).time_since_epoch())
                                           .count();
    std::vector<Leftover> kept;
    for (Leftover& leftover : gather(context)) {
        // && short-circuits, so isOwned runs only for identifiers whose places are all quiet.
        if (isQuiet(leftover.places, cutoffSeconds) &&
            !isOwned(leftover.identifier, now, registry)) {
            kept.push_back(std::move(leftover));
        }
    }
    // Each folded leftover gives at most one row. build gets the same cutoff, so a change deep
    // inside a place after it rejects the row there.
    auto rows = model::Concurrency::map(
        folded(std::move(kept)), kParallelRows, stop, [&](const Leftover& leftover) {
            return LeftoverRows::build(leftover.identifier, leftover.places, context, cutoffSeconds,
                                       stop);
        });
    model::ScanOutput output;
    output.items = largestFirst(std::move(rows));
    return {{model::CategoryID::leftovers, std::move(output)}};
}

// Splits on dots, dropping empty pieces. The title is the last piece, with '-' and '_' turned into
// spaces and its first grapheme upper-cased; the vendor is the first one or two pieces. Examples:
// "foo" gives "Foo (foo)", "com..x" gives "X (com.x)", and "..." has no pieces and is returned
// unchanged.
std::string LeftoversScanner::displayName(std::string_view identifier) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // "<=" lets start reach the size after a trailing dot without substr throwing. With dot at
    // npos, dot - start is huge and substr takes the rest.
    while (start <= identifier.size()) {
        const auto dot = identifier.find('.', start);
        const auto piece = identifier.substr(start, dot - start);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieces.empty()) {
        return std::string(identifier);
    }
    std::string name(pieces.back());
    std::replace(name.begin(), name.end(), '-', ' ');
    std::replace(name.begin(), name.end(), '_', ' ');
    const auto characters = model::Graphemes::clusters(name);
    // Only when the text begins with the first cluster are its bytes replaced by the upper-cased
    // form.
    if (!characters.empty() && name.starts_with(characters.front())) {
        name = UnicodeCharacters::uppercased(characters.front()) +
               name.substr(characters.front().size());
    }
    std::string vendor(pieces.front());
    if (pieces.size() > 1) {
        vendor += "." + std::string(pieces[1]);
    }
    return name + " (" + vendor + ")";
}

} // namespace tarvik::scanners
