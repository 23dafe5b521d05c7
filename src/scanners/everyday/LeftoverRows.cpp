/*
 * Builds the one leftovers row for an identifier and its places. measure first sums allocated size
 * and takes the newest change over all places, rejecting the identifier when any place is
 * unreadable, changed after the cutoff, or the stop comes. Then every place must yield a watching
 * file target, and the places are walked for personal-data signs. detailOf joins the identifier,
 * the relative date and those signs into the detail line. Because measuring comes first, a place
 * it rejects is never fingerprinted or walked.
 */
#include "scanners/everyday/LeftoverRows.h"

#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/ListText.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/Timestamps.h"
#include "scanners/everyday/LeftoversScanner.h"
#include "scanners/everyday/PersonalDataSigns.h"

#include <algorithm>
#include <chrono>

namespace tarvik::scanners::LeftoverRows {

namespace {

// Totals over all places: size adds up allocated bytes, newest keeps the largest latestChange.
struct Measured {
    std::int64_t size = 0;
    std::int64_t newest = 0; // seconds since 1970
};

// Nothing when a place changed after the cutoff, holds an unreadable entry or the stop came.
std::optional<Measured> measure(const std::vector<std::string>& places,
                                const model::ScanContext& context, std::int64_t cutoffSeconds,
                                const std::stop_token& stop) {
    Measured total;
    for (const std::string& place : places) {
        const auto measurement = model::FileSizer::measure(place, context.progress.get(), stop);
        // Any one place failing rejects the whole identifier, so a row never covers only some of
        // its places. The stop is checked after each measurement, so a measurement taken while the
        // stop came is discarded.
        if (measurement.latestChange > cutoffSeconds || measurement.unreadable != 0 ||
            !measurement.readable || stop.stop_requested()) {
            return std::nullopt;
        }
        total.size += measurement.allocated;
        // Example: places last changed at 1000 and 1500 seconds give newest 1500, which becomes
        // the row's date and its "last changed" fact.
        total.newest = std::max(total.newest, measurement.latestChange);
    }
    return total;
}

std::string detailOf(const std::string& identifier, model::Clock::time_point newest,
                     const PersonalDataSigns::Signs& signs, model::Clock::time_point now) {
    std::vector<std::string> facts = {
        identifier, model::Text::localized(
                        "last changed %@",
                        "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
                        {model::relativeDescription(newest, now)})};
    // Kinds found give "has …". No kinds but a complete walk gives "settings and caches only". An
    // incomplete walk appends the not-fully-checked text, even after "has …".
    if (!signs.kinds.empty()) {
        facts.push_back(model::Text::localized(
            "has %@",
            "Fact in a leftovers row's detail line; %@ is a list like 'saved passwords, "
            "bookmarks'",
            {model::listText(signs.kinds)}));
    } else if (signs.fullyChecked) {
        facts.push_back(model::Text::localized("settings and caches only",
                                               "Fact in a leftovers row's detail line"));
    }
    if (!signs.fullyChecked) {
        facts.push_back(PersonalDataSigns::notFullyCheckedText());
    }
    return model::Text::joined(facts);
}

} // namespace

std::optional<model::CleanupItem> build(const std::string& identifier,
                                        const std::vector<std::string>& places,
                                        const model::ScanContext& context,
                                        std::int64_t cutoffSeconds, std::stop_token stop) {
    const auto measured = measure(places, context, cutoffSeconds, stop);
    if (!measured) {
        return std::nullopt;
    }
    std::vector<model::FileTarget> targets;
    for (const std::string& place : places) {
        if (auto target = model::FileTarget::watching(place, stop)) {
            targets.push_back(std::move(*target));
        }
    }
    // With no places, targets is empty too, so an empty place list never gives a row. Any place
    // that can't be watched also drops the row.
    if (targets.empty() || targets.size() < places.size()) {
        return std::nullopt;
    }
    const PersonalDataSigns::Signs signs = PersonalDataSigns::userDataSigns(places, stop);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    // The newest change in seconds becomes a clock time, used for both the detail line and
    // item.date.
    const model::Clock::time_point newest = platform::saturatingDate(measured->newest);

    model::CleanupItem item;
    item.id = "leftovers:" + identifier;
    item.category = model::CategoryID::leftovers;
    item.title = LeftoversScanner::displayName(identifier);
    // The badge appears only with two or more places; localizedCount picks the plural or singular
    // form from count.
    if (places.size() >= 2) {
        const auto count = static_cast<std::int64_t>(places.size());
        item.badge = model::Text::localizedCount(
            "%lld places", "%lld place",
            "Badge of a leftovers row; %lld is the number of places in ~/Library", count, {count});
    }
    item.detail = detailOf(identifier, newest, signs, context.now);
    item.size = measured->size;
    item.removal = model::TrashRemoval{std::move(targets)};
    item.date = newest;
    // The personal-data list is the kinds found, plus the not-fully-checked text when the walk
    // stopped short.
    item.userData = PersonalDataSigns::userData(signs);
    return item;
}

} // namespace tarvik::scanners::LeftoverRows
