#pragma once
// Usage statistics: totals over all cleanups, the last scan and storage summaries and the 30
// most recent cleanups, kept as one JSON document in the user's defaults. Used on one thread
// (the interface's); every record is written at once, on top of the statistics the defaults
// hold now, so that another window's records in the same file are kept.

#include "model/CategoryID.h"
#include "model/ScanOutput.h"
#include "platform/UserDefaults.h"
#include "services/StorageReport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::services {

class StatsStore {
public:
    using Date = std::chrono::system_clock::time_point;

    struct ScanSummary {
        Date date;
        std::int64_t seconds = 0;                          // whole seconds the scan took
        std::int64_t found = 0;                            // the sum of categorySizes
        std::map<std::string, std::int64_t> categorySizes; // by category raw value
        friend bool operator==(const ScanSummary&, const ScanSummary&) = default;
    };

    struct CleanupRecord {
        std::string id; // an upper-case UUID
        Date date;
        std::int64_t movedToTrash = 0;
        std::int64_t removedByTools = 0;
        std::int64_t items = 0;
        friend bool operator==(const CleanupRecord&, const CleanupRecord&) = default;
    };

    struct StorageSummary {
        Date date;
        std::map<std::string, std::int64_t> totals; // by bucket raw value
        std::int64_t notMeasured = 0;
        friend bool operator==(const StorageSummary&, const StorageSummary&) = default;

        // The known buckets above 0 bytes, largest first; equal sizes in declaration order.
        std::vector<BucketBytes> sortedBuckets() const;
    };

    struct Stats {
        Date firstUse;
        std::int64_t cleanedBytes = 0;
        std::int64_t cleanups = 0;
        std::int64_t itemsRemoved = 0;
        std::optional<ScanSummary> lastScan;
        std::optional<StorageSummary> lastStorage;
        std::vector<CleanupRecord> history; // newest first
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    static constexpr std::size_t kHistoryLength = 30;
    // A stored history may be longer than kHistoryLength until the next cleanup cuts it; one
    // far longer was not written by this application, and reading it would slow every start.
    static constexpr std::size_t kHistoryReadLimit = 1'000;
    static constexpr const char* kKey = "usageStats";

    using ChangeHandler = std::function<void()>;
    using Clock = std::function<Date()>;

    // Reads "usageStats"; when it is missing or can't be decoded, starts fresh statistics
    // (first use now) and writes them at once, unless the defaults hold some by then.
    explicit StatsStore(platform::UserDefaults& defaults, Clock clock = {});

    // Reads "usageStats" again, after the defaults were read again from where they are kept;
    // calls the change handler when they differ. Statistics that are missing or can't be
    // decoded leave those held. Writes nothing.
    void readAgain();

    // Called after every record, and after a reading that changed the statistics.
    void setChangeHandler(ChangeHandler handler) { m_changed = std::move(handler); }

    const Stats& stats() const { return m_stats; }

    // Each record is made to the statistics the defaults hold now (to those held here when the
    // defaults hold none that can be decoded): totals are added and an entry put in the history,
    // and the store then holds what was written.
    // The summary of a scan that ran to its end, started at started.
    void recordScan(Date started,
                    const std::map<model::CategoryID, model::CategoryResult>& results);
    // One cleanup run; nothing at all when items is 0 or less.
    void recordCleanup(std::int64_t movedToTrash, std::int64_t removedByTools, std::int64_t items);
    void recordStorage(const StorageReport& report);

    // The JSON form kept under "usageStats"; decoding needs every member but "lastScan" and
    // "lastStorage", also inside summaries and records, and at most kHistoryReadLimit records.
    static std::optional<Stats> decode(const platform::Bytes& bytes);
    // False when the stored statistics hold a history longer than kHistoryReadLimit or nest
    // deeper than platform::kJsonDepthLimit.
    static bool isWithinReadLimits(const platform::UserDefaults& defaults);
    // The check of a defaults file: the statistics' key when they are past those limits, so that
    // they are left out (and the file set aside) while the other settings are read.
    static std::vector<std::string> membersPastReadLimits(const platform::UserDefaults& defaults);
    static std::optional<platform::Bytes> encode(const Stats& stats);

private:
    // Makes edit on the statistics as described above, writes them and calls the change handler.
    void change(const std::function<void(Stats&)>& edit);
    void notify() const;

    platform::UserDefaults& m_defaults;
    Clock m_clock;
    Stats m_stats;
    ChangeHandler m_changed;
};

} // namespace tarvik::services
