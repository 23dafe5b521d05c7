#pragma once
// What the dashboard's tiles and its list of recent cleanups say, worked out from the
// statistics and the disk sizes apart from any widget.

#include "model/DiskSpace.h"
#include "services/StatsStore.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views::DashboardLines {

// The colour a tile's figure is drawn in.
enum class Tone { normal, muted, danger };

struct Tile {
    QString figure;
    Tone tone = Tone::normal;
    QString line; // empty: the tile has no line
    // The disk bar's used part, 0 to 1; nothing: the tile has no bar.
    std::optional<double> usedShare;
    friend bool operator==(const Tile&, const Tile&) = default;
};

Tile cleaned(const services::StatsStore::Stats& stats);
// The relative date of the last scan is told by the model's clock.
Tile lastScan(const app::AppModel& model, const services::StatsStore::Stats& stats);
Tile disk(const std::optional<model::DiskSpace>& disk);

// The disk tile's title: the label of the file system that holds the home folder, or a plain
// name when it has none.
QString diskTitle(const std::string& label);

// Less than a tenth of the disk is free (a total of 0 or less counts as 1 byte).
bool isLowOnSpace(const model::DiskSpace& disk);
// The share of the disk in use, kept within 0 and 1 whatever the sizes say.
double usedShare(const model::DiskSpace& disk);

// One line of "Recent cleanups".
struct HistoryLine {
    QString id;
    QString date;
    QString items;
    QString tools; // empty when nothing was removed by tools
    QString total;
    bool divider = false; // a divider follows this line
    friend bool operator==(const HistoryLine&, const HistoryLine&) = default;
};

inline constexpr std::size_t kHistoryLines = 6;

// The newest records, at most kHistoryLines, newest first.
std::vector<HistoryLine> history(const std::vector<services::StatsStore::CleanupRecord>& records);

// first + second, held at the limits of the type: stored counts come from a file that may be
// damaged.
std::int64_t sum(std::int64_t first, std::int64_t second);

// The user's locale's short date, and short date with short time, in local time.
QString shortDate(services::StatsStore::Date date);
QString shortDateTime(services::StatsStore::Date date);

} // namespace tarvik::views::DashboardLines
