/*
 * Widget-free functions that turn the statistics and disk sizes into the texts the dashboard
 * shows: each tile gets a figure, a tone, an optional line and an optional bar share, and each
 * recent cleanup gets a line. Sizes go through byteCount, counts through plural-aware localized
 * texts, and sums of stored figures saturate through sum. lastScan alone needs the model, for its
 * relative date.
 */
#include "views/shell/DashboardLines.h"

#include "model/DateText.h"
#include "views/look/Texts.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tarvik::views::DashboardLines {
namespace {

// The total is taken as at least 1, so a total of 0 or less never divides by zero. For example, 5
// of 100 available gives 0.05, below the 0.1 that isLowOnSpace counts as low.
double freeShare(const model::DiskSpace& disk) {
    return static_cast<double>(disk.available) /
           static_cast<double>(std::max<std::int64_t>(disk.total, 1));
}

} // namespace

std::int64_t sum(std::int64_t first, std::int64_t second) {
    std::int64_t total = 0;
    // On overflow both numbers had the sign of second, so a positive second means the sum ran past
    // the top. For example, max + 1 gives max.
    if (__builtin_add_overflow(first, second, &total)) {
        return second > 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
    }
    return total;
}

Tile cleaned(const services::StatsStore::Stats& stats) {
    // The figure is always the bytes cleaned so far; only the line depends on whether a cleanup
    // has happened.
    Tile tile{byteCount(stats.cleanedBytes), Tone::normal, {}, std::nullopt};
    if (stats.cleanups == 0) {
        tile.line = text("Your first cleanup will show up here.",
                         "Dashboard, cleaned tile, before any cleanup");
    } else {
        // Two plural-aware counts joined by the model's separator; the second carries the short
        // date of first use.
        tile.line = qs(model::Text::joined(
            {model::Text::localizedCount("%lld cleanups", "%lld cleanup",
                                         "Dashboard, cleaned tile: how many cleanups were made",
                                         stats.cleanups, {stats.cleanups}),
             model::Text::localizedCount(
                 "%lld items since %@", "%lld item since %@",
                 "Dashboard, cleaned tile: items removed, then the date of first use "
                 "(\"15 Dec 2026\")",
                 stats.itemsRemoved,
                 {stats.itemsRemoved, shortDate(stats.firstUse).toStdString()})}));
    }
    return tile;
}

Tile lastScan(const app::AppModel& model, const services::StatsStore::Stats& stats) {
    // With no complete scan on record the tile shows a muted "Not yet" and a line about what a
    // scan does, with no bar.
    if (!stats.lastScan) {
        return {text("Not yet", "Dashboard, last-scan tile, before any complete scan"), Tone::muted,
                text("A scan only reads. You choose what goes to the Trash.",
                     "Dashboard, last-scan tile, before any complete scan"),
                std::nullopt};
    }
    const auto& summary = *stats.lastScan;
    return {
        byteCount(summary.found), Tone::normal,
        qs(model::Text::localizedCount(
            "found %@ · took %lld s", "found %@ · took %lld s",
            "Dashboard, last-scan tile: %@ is when the scan ended, a relative time such as "
            "\"2 minutes ago\" (not a size); %lld is how many seconds the scan took",
            summary.seconds, {relativeDate(model, summary.date).toStdString(), summary.seconds})),
        std::nullopt};
}

Tile disk(const std::optional<model::DiskSpace>& disk) {
    // Without disk sizes the tile shows only a muted dash: no line and no bar.
    if (!disk) {
        return {QStringLiteral("\u2014"), Tone::muted, {}, std::nullopt};
    }
    return {byteCount(disk->available), isLowOnSpace(*disk) ? Tone::danger : Tone::normal,
            text("available of %@", "Dashboard, disk tile: the disk's total size",
                 {byteCount(disk->total).toStdString()}),
            usedShare(*disk)};
}

QString diskTitle(const std::string& label) {
    if (!label.empty()) {
        return qs(label);
    }
    return text("Home Disk", "Dashboard, disk tile title when the disk has no label");
}

bool isLowOnSpace(const model::DiskSpace& disk) {
    return freeShare(disk) < 0.1;
}

double usedShare(const model::DiskSpace& disk) {
    // used is held at 0 when available exceeds the total (100 total, 150 available gives 0). The
    // total is taken as at least 1, and the share is clamped to 0..1.
    const std::int64_t used = std::max<std::int64_t>(disk.total - disk.available, 0);
    const double share =
        static_cast<double>(used) / static_cast<double>(std::max<std::int64_t>(disk.total, 1));
    return std::clamp(share, 0.0, 1.0);
}

std::vector<HistoryLine> history(const std::vector<services::StatsStore::CleanupRecord>& records) {
    std::vector<HistoryLine> lines;
    // The first kHistoryLines records are taken in the order given, so the caller's order decides
    // which ones show.
    const std::size_t shown = std::min(records.size(), kHistoryLines);
    for (std::size_t index = 0; index < shown; ++index) {
        const auto& record = records[index];
        HistoryLine line;
        line.id = qs(record.id);
        line.date = shortDateTime(record.date);
        line.items = countText("%lld items", "%lld item",
                               "Dashboard, recent cleanups: items removed", record.items);
        if (record.removedByTools > 0) {
            line.tools = text("· %@ removed by tools",
                              "Dashboard, recent cleanups: bytes removed through docker or the "
                              "simulator tool",
                              {byteCount(record.removedByTools).toStdString()});
        }
        // The saturating sum keeps a damaged record from wrapping into a negative total.
        line.total = byteCount(sum(record.movedToTrash, record.removedByTools));
        // Every shown line but the last is followed by a divider; three lines give true, true,
        // false.
        line.divider = index + 1 < shown;
        lines.push_back(std::move(line));
    }
    return lines;
}

QString shortDate(services::StatsStore::Date date) {
    return qs(model::DateText::abbreviatedDate(date));
}

QString shortDateTime(services::StatsStore::Date date) {
    return qs(model::DateText::dateAndTime(date));
}

} // namespace tarvik::views::DashboardLines
