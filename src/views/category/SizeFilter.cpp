/*
 * Converts SizeFilter to and from its stored integer, gives its picker label and its byte
 * threshold, and reads and writes the shared setting through AppModel. The stored integer is the
 * enumerator's own value. Reading goes through sizeFilterFromRaw rather than a cast, so an integer
 * that matches no enumerator is rejected.
 */
#include "views/category/SizeFilter.h"

#include "app/AppModel.h"
#include "views/look/Texts.h"

namespace tarvik::views {

const std::array<SizeFilter, 4>& allSizeFilters() {
    static constexpr std::array<SizeFilter, 4> filters{SizeFilter::all, SizeFilter::tenMB,
                                                       SizeFilter::hundredMB, SizeFilter::oneGB};
    return filters;
}

// Linear search over the four filters. For example, raw 100 gives hundredMB, and raw 50 gives
// nullopt.
std::optional<SizeFilter> sizeFilterFromRaw(std::int64_t raw) {
    for (SizeFilter filter : allSizeFilters()) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

std::int64_t rawValue(SizeFilter filter) {
    return static_cast<std::int64_t>(filter);
}

QString title(SizeFilter filter) {
    switch (filter) {
    case SizeFilter::all:
        return text("All", "Size filter: show items of any size");
    case SizeFilter::tenMB:
        return text("10 MB+", "Size filter: items of 10 MB or larger");
    case SizeFilter::hundredMB:
        return text("100 MB+", "Size filter: items of 100 MB or larger");
    case SizeFilter::oneGB:
        return text("1 GB+", "Size filter: items of 1 GB or larger");
    }
    // Reached only for a value that matches none of the cases, such as an integer cast to
    // SizeFilter without a check; it yields an empty label.
    return {};
}

std::int64_t minimumBytes(SizeFilter filter) {
    switch (filter) {
    case SizeFilter::all:
        return 0;
    case SizeFilter::tenMB:
        // Decimal megabytes: "10 MB+" lets through items of at least 10,000,000 bytes, not 10 ×
        // 1024 × 1024.
        return 10'000'000;
    case SizeFilter::hundredMB:
        return 100'000'000;
    case SizeFilter::oneGB:
        return 1'000'000'000;
    }
    return 0;
}

SizeFilter storedSizeFilter(const app::AppModel& model) {
    const std::optional<std::int64_t> stored = model.storedSizeFilter();
    // A missing value and an unknown value both become nullopt, so both fall back to tenMB. For
    // example, stored 1000 gives oneGB, and stored 5 gives tenMB.
    const std::optional<SizeFilter> filter = stored ? sizeFilterFromRaw(*stored) : std::nullopt;
    return filter.value_or(SizeFilter::tenMB);
}

void storeSizeFilter(app::AppModel& model, SizeFilter filter) {
    model.setStoredSizeFilter(rawValue(filter));
}

} // namespace tarvik::views
