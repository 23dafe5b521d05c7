#pragma once
// Moving one found item to a folder on another disk: checks that refuse before anything is
// written, a copy into a work folder of its own, proof that the copy matches the original
// (names, sizes and contents), placing under the original names without ever replacing
// anything, the copies written to disk, and only then the originals to the Trash.

#include "model/CleanupItem.h"
#include "model/FileTarget.h"
#include "platform/FileWriting.h"
#include "platform/ToolPaths.h"
#include "services/MovePlacement.h"
#include "services/RemovalEngine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::services {

class Mover {
public:
    // The first part of the item now lies at destination (the folder, "/" and its name).
    struct Moved {
        std::string destination;
        // Space given back by removing what earlier moves that never finished left there.
        std::int64_t leftoversFreed = 0;
        // Work folders of such moves kept because they may hold someone's saved work: where
        // each lies now. Told once: a kept folder is no leftover for later moves.
        std::vector<std::string> leftoversKept = {};
        // This move's work folder when it couldn't be removed after all (a copy in it that can't
        // be deleted, say), and the space it still takes; empty and 0 when it went.
        std::string workLeft = {};
        std::int64_t workLeftBytes = 0;
        // Work folders of earlier moves that never finished which couldn't be removed, and the
        // space each still takes.
        struct FolderLeft {
            std::string path;
            std::int64_t bytes = 0;
            friend bool operator==(const FolderLeft&, const FolderLeft&) = default;
        };
        std::vector<FolderLeft> leftoversLeft = {};
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    // The move did not happen or did not finish; reason is one sentence for the user.
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Outcome = std::variant<Moved, Failed>;

    // Bytes copied so far and bytes in total; called from any thread.
    using Progress = std::function<void(std::int64_t copied, std::int64_t total)>;

    // What the machine answers, replaceable by tests and the benchmark.
    struct Settings {
        std::function<std::optional<std::int64_t>(const std::string&)> freeBytes = Mover::freeBytes;
        std::function<bool(const std::string&)> lacksExclusiveRename = Mover::lacksExclusiveRename;
        MovePlacement::ExclusiveRename renameExclusive = MovePlacement::renameWithoutReplacing;
        // Writes the destination's file system to disk; 0, or the errno.
        std::function<int(const std::string&)> syncFileSystem = platform::syncFileSystem;
        std::chrono::milliseconds copyTimeout = std::chrono::hours(6);
        std::chrono::milliseconds progressInterval = std::chrono::seconds(1);
        // Off only to measure what the comparison of contents costs.
        bool compareContents = true;
        // File pairs read at once while contents are compared.
        int readThreads = defaultReadThreads();
    };

    // The removal engine and the tool table are kept by reference and must outlive the mover.
    Mover(const RemovalEngine& remover, const platform::ToolPaths& tools);
    Mover(const RemovalEngine& remover, const platform::ToolPaths& tools, Settings settings);

    // Moves item (only a Trash removal with at least one part) into the folder destination.
    // Blocks the calling thread; a stop is seen while checking, copying, comparing and right
    // after placing, and leaves the originals where they were. Never throws.
    [[nodiscard]] Outcome move(const model::CleanupItem& item, const std::string& destination,
                               const Progress& progress, std::stop_token stop) const;

    // Why destination can't take these parts, or nothing: a missing folder, one we can't write
    // in (also tried by creating and removing a work folder there), the same disk as a part,
    // two parts whose names differ only in case, or a name (or "._" and the name) already there.
    [[nodiscard]] static std::optional<std::string>
    problem(const std::string& destination, const std::vector<model::FileTarget>& parts);

    // The bytes an ordinary user may still write on the volume holding path.
    static std::optional<std::int64_t> freeBytes(const std::string& path);

    // Whether the volume holding path may refuse an exclusive rename, so that each file part is
    // written twice there: exfat and msdos/vfat (as their macOS drivers do), NFS (whose Linux
    // client refuses every rename flag) and FUSE (where it depends on the program behind it).
    static bool lacksExclusiveRename(const std::string& path);

    // The bytes the parts need at the destination: their file bytes, with the bytes of the parts
    // that are not folders counted twice when writtenTwice.
    static std::int64_t spaceNeeded(const std::vector<model::FileTarget>& parts,
                                    const std::vector<std::int64_t>& partBytes, bool writtenTwice);

    // The refusal when free (when known) is below needed plus a reserve of a fiftieth of it and
    // 50,000,000 bytes; it names that sum, the copy and the reserve.
    [[nodiscard]] static std::optional<std::string> spaceProblem(std::int64_t needed,
                                                                 std::optional<std::int64_t> free);

    static int defaultReadThreads();

private:
    Outcome copyAndPlace(const std::vector<model::FileTarget>& parts,
                         const std::string& destination, const Progress& progress,
                         std::stop_token stop) const;

    const RemovalEngine& m_remover;
    const platform::ToolPaths& m_tools;
    Settings m_settings;
};

} // namespace tarvik::services
