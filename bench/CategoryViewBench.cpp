// A category screen over 20,000 found items: how long it takes to show (build, lay out, paint)
// and to apply a search, on an offscreen application. Prints one JSON line per measure with the
// median of several runs in milliseconds; the target is under 200 ms for each.
//
//   category-view-bench [ITEMS] [RUNS]

#include "app/AppModel.h"
#include "model/Scanner.h"
#include "platform/UserDefaults.h"
#include "views/category/CategoryView.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemListView.h"
#include "views/look/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarvik;

// One category filled with generated items: every tenth is small (hidden by the 10 MB filter),
// every seventh carries a badge, every thirteenth is locked.
class GeneratedScanner final : public model::Scanner {
public:
    // The count comes straight from the command line; zero or a negative count makes scan produce
    // no items.
    explicit GeneratedScanner(int count) : m_count(count) {}
    // Only one category is reported, so the results map built below holds just that key.
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::largeFiles};
    }
    // The context and stop token are ignored, so the generated list is always built in full.
    model::ScanResults scan(const model::ScanContext&, std::stop_token) const override {
        model::ScanOutput output;
        output.items.reserve(static_cast<std::size_t>(m_count));
        for (int index = 0; index < m_count; ++index) {
            model::CleanupItem item;
            // Ids are unique per index, and selection is looked up by id further down.
            item.id = "item-" + std::to_string(index);
            item.category = model::CategoryID::largeFiles;
            item.title = "Recording " + std::to_string(index) + ".mov";
            // The folder number is index % 97; for example, index 139 lands in "Project 42".
            item.detail = "~/Movies/Project " + std::to_string(index % 97) + "/Recording " +
                          std::to_string(index) + ".mov";
            // Widening to 64 bits before the multiply keeps counts above about 271,000 from
            // overflowing int; index 3 gives 10,023,757 bytes.
            item.size = index % 10 == 0 ? 1'000 : 10'000'000 + std::int64_t{index} * 7'919;
            if (index % 7 == 0) {
                item.badge = "Final Cut";
            }
            if (index % 13 == 0) {
                item.lockedReason = "Changed in the last day";
            }
            model::FileTarget target;
            target.path = "/home/bench/Movies/Project " + std::to_string(index % 97) +
                          "/Recording " + std::to_string(index) + ".mov";
            item.removal = model::TrashRemoval{{target}};
            output.items.push_back(std::move(item));
        }
        return {{model::CategoryID::largeFiles, std::move(output)}};
    }

private:
    int m_count;
};

// The vector is taken by value so sorting leaves the caller's copy alone; with 7 runs it returns
// index 3, the fourth smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Queued events are handled first, so the grab draws the state after every pending update.
void settle(QWidget& view) {
    QApplication::processEvents();
    static_cast<void>(view.grab()); // lays out and paints what the window shows
}

} // namespace

int main(int argc, char* argv[]) {
    // The variable is set only when none is given, so a caller's choice of platform wins; it must
    // be set before QApplication picks its platform.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // atoi turns text that is not a number into 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 20'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QApplication application(argc, argv);
    views::Theme::install(application);

    // The environment keeps only this scanner's address, so the scanner must outlive the model.
    GeneratedScanner scanner(count);
    app::AppEnvironment environment;
    environment.home = "/home/bench";
    environment.scanners = {&scanner};
    // Fixed disk figures and access keep the screen independent of the machine running it.
    environment.diskSpace = [] { return model::DiskSpace{500'000'000'000, 100'000'000'000}; };
    environment.hasFullDiskAccess = [] { return true; };
    environment.defaults = std::make_shared<platform::MemoryUserDefaults>();
    environment.analyzeStorage = [](const services::StorageAnalyzer::Request&, model::ScanProgress&,
                                    std::stop_token) { return services::StorageReport{}; };
    app::AppModel model(std::move(environment));
    model.startScan();
    QSignalSpy scanned(&model, &app::AppModel::isScanningChanged);
    // wait returns on each signal or after one second, and the loop checks again either way.
    while (model.isScanning()) {
        scanned.wait(1000);
    }

    std::vector<double> show;
    std::vector<double> search;
    std::vector<double> tick;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        // The timer starts before the view is constructed, so "show" includes building it.
        timer.start();
        views::CategoryView view(model, model::CategoryID::largeFiles);
        view.resize(960, 720);
        view.show();
        settle(view);
        show.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        view.setSearchText(QStringLiteral("project 42/"));
        settle(view);
        search.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        // Clearing the search restores every row before the selection change is timed.
        view.setSearchText(QString());
        settle(view);
        // Item 1 is neither small, badged nor locked, so it is a plain visible row; it is copied
        // before timing starts.
        const model::CleanupItem first = model.results().at(model::CategoryID::largeFiles).items[1];
        timer.restart();
        // Flipping the current state means the runs alternate between selecting and deselecting.
        model.setSelected(first, !model.selection().contains(first.id));
        settle(view);
        tick.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // The row count is printed only once, after the search was cleared.
        if (run == 0) {
            std::printf("{\"items\":%d,\"rows\":%d}\n", count, view.list()->rows().rowCount());
        }
    }
    std::printf("{\"measure\":\"show\",\"median_ms\":%.1f,\"target_ms\":200}\n", median(show));
    std::printf("{\"measure\":\"search\",\"median_ms\":%.1f,\"target_ms\":200}\n", median(search));
    std::printf("{\"measure\":\"tick\",\"median_ms\":%.1f}\n", median(tick));
    // Only show and search decide the exit status; tick is reported but never gates it.
    return median(show) < 200 && median(search) < 200 ? 0 : 1;
}
