/*
 * Keeps running statistics as one JSON value under a single key of the user's defaults: first use,
 * bytes cleaned, counts, the last scan and storage summaries, and a bounded, newest-first cleanup
 * history. Decoding is all or nothing, so any required member that is missing or of the wrong kind
 * makes the whole value unreadable. Each record call goes through the defaults' change call with a
 * closure that replays the edit on whatever value the defaults hold at that time. The store then
 * takes the stored value back and calls the change handler. Static read-limit checks let callers
 * test nesting and history length before decoding.
 */
#include "services/StatsStore.h"

#include "platform/JsonNesting.h"
#include "services/StoredJson.h"

#include <algorithm>
#include <variant>

namespace tarvik::services {

namespace {

using StoredJson::Json;

// Fails as a whole when the member is absent or not an object, or when any one value is not an
// integer, so a single bad entry rejects the enclosing scan or storage summary.
std::optional<std::map<std::string, std::int64_t>> sizes(const Json& object, std::string_view key) {
    if (!object.is_object() || !object.contains(key) || !object[std::string(key)].is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::int64_t> map;
    const Json& members = object[std::string(key)];
    for (const auto& [name, value] : members.items()) {
        const auto bytes = StoredJson::integer(members, name);
        if (!bytes) {
            return std::nullopt;
        }
        map.emplace(name, *bytes);
    }
    return map;
}

std::optional<StatsStore::Date> dateMember(const Json& object, std::string_view key) {
    if (!object.is_object() || !object.contains(key)) {
        return std::nullopt;
    }
    return StoredJson::date(object[std::string(key)]);
}

std::optional<StatsStore::ScanSummary> decodeScan(const Json& object) {
    const auto date = dateMember(object, "date");
    const auto seconds = StoredJson::integer(object, "seconds");
    const auto found = StoredJson::integer(object, "found");
    auto categorySizes = sizes(object, "categorySizes");
    if (!date || !seconds || !found || !categorySizes) {
        return std::nullopt;
    }
    return StatsStore::ScanSummary{*date, *seconds, *found, std::move(*categorySizes)};
}

std::optional<StatsStore::StorageSummary> decodeStorage(const Json& object) {
    const auto date = dateMember(object, "date");
    auto totals = sizes(object, "totals");
    const auto notMeasured = StoredJson::integer(object, "notMeasured");
    if (!date || !totals || !notMeasured) {
        return std::nullopt;
    }
    return StatsStore::StorageSummary{*date, std::move(*totals), *notMeasured};
}

// The identifier is read only when the element is an object holding "id"; otherwise the record
// fails like any other missing member.
std::optional<StatsStore::CleanupRecord> decodeRecord(const Json& object) {
    const auto id =
        object.is_object() && object.contains("id") ? StoredJson::uuid(object["id"]) : std::nullopt;
    const auto date = dateMember(object, "date");
    const auto movedToTrash = StoredJson::integer(object, "movedToTrash");
    const auto removedByTools = StoredJson::integer(object, "removedByTools");
    const auto items = StoredJson::integer(object, "items");
    if (!id || !date || !movedToTrash || !removedByTools || !items) {
        return std::nullopt;
    }
    return StatsStore::CleanupRecord{*id, *date, *movedToTrash, *removedByTools, *items};
}

// A member that may be missing or null; outer nothing when it is there but can't be decoded.
template <typename Decode>
auto optionalMember(const Json& object, const char* key, Decode decode)
    -> std::optional<decltype(decode(object))> {
    using Value = decltype(decode(object));
    // The result is doubly optional. A missing or null member gives an engaged outer value with an
    // empty inner one, so the summary is simply absent. A member that is present but fails to
    // decode gives an empty outer value, which makes decode reject the whole document.
    if (!object.contains(key) || object[key].is_null()) {
        return Value();
    }
    Value value = decode(object[key]);
    if (!value) {
        return std::nullopt;
    }
    return value;
}

// The statistics in a value of the defaults; nothing when it holds none that can be decoded.
std::optional<StatsStore::Stats>
storedIn(const std::optional<platform::UserDefaults::Value>& value) {
    // Only a bytes value is decoded; a value of any other kind counts as holding no statistics.
    const auto* bytes = value ? std::get_if<platform::Bytes>(&*value) : nullptr;
    return bytes ? StatsStore::decode(*bytes) : std::nullopt;
}

Json sizesJson(const std::map<std::string, std::int64_t>& map) {
    Json object = Json::object();
    for (const auto& [name, bytes] : map) {
        object[name] = bytes;
    }
    return object;
}

} // namespace

// Buckets with no total or a total of zero or less are left out. The stable sort keeps the
// allStorageBuckets order among equal sizes. For example, totals a=5, b=10, c=5 in that order come
// out as b, a, c.
std::vector<BucketBytes> StatsStore::StorageSummary::sortedBuckets() const {
    std::vector<BucketBytes> sorted;
    for (const StorageBucket bucket : allStorageBuckets()) {
        const auto found = totals.find(std::string(rawValue(bucket)));
        if (found != totals.end() && found->second > 0) {
            sorted.push_back({bucket, found->second});
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BucketBytes& a, const BucketBytes& b) { return a.bytes > b.bytes; });
    return sorted;
}

StatsStore::StatsStore(platform::UserDefaults& defaults, Clock clock)
    : m_defaults(defaults),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {
    if (auto stored = storedIn(m_defaults.value(kKey))) {
        m_stats = std::move(*stored);
        return;
    }
    // Reached when the key is absent or unreadable. A fresh value starting now is offered, but the
    // closure writes it only when the value the defaults hold at that time still decodes to
    // nothing.
    m_stats.firstUse = m_clock();
    // Another window may have started them since the defaults were read: theirs are kept.
    m_defaults.change(kKey,
                      [fresh = m_stats](std::optional<platform::UserDefaults::Value> current)
                          -> std::optional<platform::UserDefaults::Value> {
                          if (storedIn(current)) {
                              return std::nullopt;
                          }
                          return encode(fresh);
                      });
    // Takes whichever value was kept; if none decodes, the fresh in-memory statistics stay.
    if (auto stored = storedIn(m_defaults.value(kKey))) {
        m_stats = std::move(*stored);
    }
}

void StatsStore::readAgain() {
    auto stored = storedIn(m_defaults.value(kKey));
    // An unreadable stored value leaves the current statistics in place, and an equal one causes
    // no notification.
    if (!stored || *stored == m_stats) {
        return;
    }
    m_stats = std::move(*stored);
    notify();
}

void StatsStore::change(const std::function<void(Stats&)>& edit) {
    // The edit holds what it needs and makes the whole change each time it is called on what the
    // defaults hold then, so that a record counts once on top of another window's.
    m_defaults.change(kKey,
                      [edit, held = m_stats](std::optional<platform::UserDefaults::Value> current)
                          -> std::optional<platform::UserDefaults::Value> {
                          // Falls back to this store's copy when the stored value can't be
                          // decoded, so the edit is never applied to empty statistics.
                          Stats stats = storedIn(current).value_or(held);
                          edit(stats);
                          return encode(stats);
                      });
    // What the defaults hold now, also when it couldn't be saved (they keep it in memory then).
    if (auto stored = storedIn(m_defaults.value(kKey))) {
        m_stats = std::move(*stored);
    } else {
        edit(m_stats);
    }
    // Called after every change, even when the result equals what was there before.
    notify();
}

void StatsStore::notify() const {
    if (m_changed) {
        m_changed();
    }
}

void StatsStore::recordScan(Date started,
                            const std::map<model::CategoryID, model::CategoryResult>& results) {
    ScanSummary summary;
    for (const auto& [category, result] : results) {
        const std::int64_t size = result.totalSize();
        summary.categorySizes[std::string(model::rawValue(category))] = size;
        // found is the saturating sum of all category totals. seconds is the whole seconds from
        // started to now, truncated by duration_cast, so 90.7 seconds gives 90.
        summary.found = saturatingAdd(summary.found, size);
    }
    summary.date = m_clock();
    summary.seconds =
        std::chrono::duration_cast<std::chrono::seconds>(summary.date - started).count();
    change([summary](Stats& stats) { stats.lastScan = summary; });
}

void StatsStore::recordCleanup(std::int64_t movedToTrash, std::int64_t removedByTools,
                               std::int64_t items) {
    // A cleanup of no items records nothing and notifies nobody.
    if (items <= 0) {
        return;
    }
    // The identifier and date are fixed once, outside the edit, so every replay of the edit
    // inserts the same record.
    const CleanupRecord record{StoredJson::newUUID(), m_clock(), movedToTrash, removedByTools,
                               items};
    change([record](Stats& stats) {
        // Newest first; entries past kHistoryLength are dropped from the oldest end.
        stats.history.insert(stats.history.begin(), record);
        if (stats.history.size() > kHistoryLength) {
            stats.history.resize(kHistoryLength);
        }
        stats.cleanedBytes = saturatingAdd(
            stats.cleanedBytes, saturatingAdd(record.movedToTrash, record.removedByTools));
        stats.cleanups = saturatingAdd(stats.cleanups, 1);
        stats.itemsRemoved = saturatingAdd(stats.itemsRemoved, record.items);
    });
}

void StatsStore::recordStorage(const StorageReport& report) {
    StorageSummary summary;
    for (const auto& [bucket, bytes] : report.totals) {
        summary.totals[std::string(rawValue(bucket))] = bytes;
    }
    // The disk usage that no bucket accounts for, clamped at zero. For example, diskUsed 100 with
    // 120 measured gives -20, which is stored as 0.
    summary.notMeasured =
        std::max<std::int64_t>(0, saturatingAdd(report.diskUsed, -report.measured()));
    summary.date = report.date;
    change([summary](Stats& stats) { stats.lastStorage = summary; });
}

bool StatsStore::isWithinReadLimits(const platform::UserDefaults& defaults) {
    const auto bytes = defaults.bytes(kKey);
    if (!bytes) {
        return true;
    }
    // The nesting depth is checked on the raw text before anything decodes it.
    if (!platform::nestsWithin(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        return false;
    }
    const Json document = StoredJson::decode(*bytes);
    const auto history = document.is_object() ? document.find("history") : document.end();
    // A non-object document, or one with no history array, counts as within limits; only a history
    // longer than kHistoryReadLimit fails here.
    return history == document.end() || !history->is_array() ||
           history->size() <= kHistoryReadLimit;
}

// Names the key that is past the limits, or returns nothing when the stored value is within them.
std::vector<std::string> StatsStore::membersPastReadLimits(const platform::UserDefaults& defaults) {
    if (isWithinReadLimits(defaults)) {
        return {};
    }
    return {kKey};
}

std::optional<StatsStore::Stats> StatsStore::decode(const platform::Bytes& bytes) {
    const Json document = StoredJson::decode(bytes);
    if (!document.is_object()) {
        return std::nullopt;
    }
    Stats stats;
    const auto firstUse = dateMember(document, "firstUse");
    const auto cleanedBytes = StoredJson::integer(document, "cleanedBytes");
    const auto cleanups = StoredJson::integer(document, "cleanups");
    const auto itemsRemoved = StoredJson::integer(document, "itemsRemoved");
    auto lastScan = optionalMember(document, "lastScan", decodeScan);
    auto lastStorage = optionalMember(document, "lastStorage", decodeStorage);
    // history must be present, an array, and no longer than the read limit, while lastScan and
    // lastStorage may be absent or null.
    if (!firstUse || !cleanedBytes || !cleanups || !itemsRemoved || !lastScan || !lastStorage ||
        !document.contains("history") || !document["history"].is_array() ||
        document["history"].size() > kHistoryReadLimit) {
        return std::nullopt;
    }
    for (const Json& element : document["history"]) {
        auto record = decodeRecord(element);
        // One unreadable history record rejects the whole document rather than being skipped.
        if (!record) {
            return std::nullopt;
        }
        stats.history.push_back(std::move(*record));
    }
    stats.firstUse = *firstUse;
    stats.cleanedBytes = *cleanedBytes;
    stats.cleanups = *cleanups;
    stats.itemsRemoved = *itemsRemoved;
    stats.lastScan = std::move(*lastScan);
    stats.lastStorage = std::move(*lastStorage);
    return stats;
}

std::optional<platform::Bytes> StatsStore::encode(const Stats& stats) {
    Json document = Json::object();
    document["firstUse"] = StoredJson::date(stats.firstUse);
    document["cleanedBytes"] = stats.cleanedBytes;
    document["cleanups"] = stats.cleanups;
    document["itemsRemoved"] = stats.itemsRemoved;
    // Empty summaries are left out, which decode reads back as absent.
    if (stats.lastScan) {
        Json scan = Json::object();
        scan["date"] = StoredJson::date(stats.lastScan->date);
        scan["seconds"] = stats.lastScan->seconds;
        scan["found"] = stats.lastScan->found;
        scan["categorySizes"] = sizesJson(stats.lastScan->categorySizes);
        document["lastScan"] = std::move(scan);
    }
    if (stats.lastStorage) {
        Json storage = Json::object();
        storage["date"] = StoredJson::date(stats.lastStorage->date);
        storage["totals"] = sizesJson(stats.lastStorage->totals);
        storage["notMeasured"] = stats.lastStorage->notMeasured;
        document["lastStorage"] = std::move(storage);
    }
    Json history = Json::array();
    for (const CleanupRecord& record : stats.history) {
        Json object = Json::object();
        object["id"] = record.id;
        object["date"] = StoredJson::date(record.date);
        object["movedToTrash"] = record.movedToTrash;
        object["removedByTools"] = record.removedByTools;
        object["items"] = record.items;
        history.push_back(std::move(object));
    }
    // Written even when empty, because decode rejects a document without a history array.
    document["history"] = std::move(history);
    return StoredJson::encode(document);
}

} // namespace tarvik::services
