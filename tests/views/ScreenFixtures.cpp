#include "TourFixtures.h"

#include "services/StorageBucket.h"

namespace tarvik::tour {

namespace {

constexpr std::int64_t kMB = 1'000'000;

} // namespace

services::StorageReport storageReport(services::StatsStore::Date date) {
    using services::StorageBucket;
    services::StorageReport report;
    report.date = date;
    report.totals = {
        {StorageBucket::developer, 61'300 * kMB}, {StorageBucket::apps, 18'200 * kMB},
        {StorageBucket::videos, 44'800 * kMB},    {StorageBucket::photos, 21'500 * kMB},
        {StorageBucket::documents, 9'400 * kMB},  {StorageBucket::appData, 26'100 * kMB},
        {StorageBucket::archives, 7'800 * kMB},   {StorageBucket::music, 3'100 * kMB},
        {StorageBucket::mail, 1'200 * kMB},       {StorageBucket::trash, 900 * kMB},
        {StorageBucket::other, 5'600 * kMB}};
    report.diskUsed = 400'000 * kMB;
    return report;
}

void analyzeLikeAHome(app::AppEnvironment& environment) {
    environment.analyzeStorage = [now = environment.now](const services::StorageAnalyzer::Request&,
                                                         model::ScanProgress&, std::stop_token) {
        return storageReport(now());
    };
}

} // namespace tarvik::tour
