/*
 * Builds the fixtures that the category screen tests run against. ScannedModel gives a FakeScanner
 * every category and the canned outputs, puts it in a fake environment, lets the caller adjust
 * that environment, then starts a scan and waits for it to end, so each test gets a model that has
 * already scanned. The free functions build CleanupItem rows of each kind the screens show. row,
 * worktree and duplicateCopy share one path rule and a Trash removal through trashItem. The
 * Docker, simulator and Trash builders set their fields by hand, each with its own removal kind.
 */
#include "CategoryTestKit.h"

#include "ViewsTestKit.h"

#include <stdexcept>

namespace tarvik::testing {

ScannedModel::ScannedModel(model::ScanResults outputs,
                           std::function<void(app::AppEnvironment&)> adjust) {
    widgetApplication(); // before the model's kit makes a plain application of its own
    // The scanner gets every category, not only those with an entry in outputs.
    std::vector<model::CategoryID> categories(model::allCategories().begin(),
                                              model::allCategories().end());
    scanner = std::make_unique<FakeScanner>(categories, std::move(outputs));
    app::AppEnvironment environment = fakeEnvironment({scanner.get()});
    // The same fake is also the trash scanner. The model is declared after scanner, so it is
    // destroyed first and never outlives the scanner it points to.
    environment.trashScanner = scanner.get();
    // adjust runs last, after the defaults and trashScanner are set, so it can replace any of
    // them.
    if (adjust) {
        adjust(environment);
    }
    model = makeModel(std::move(environment));
    model->startScan();
    // The wait's result is dropped. Both conditions are needed so that a model still in the middle
    // of a scan is not taken as done.
    static_cast<void>(waitFor([&] { return model->hasScanned() && !model->isScanning(); }));
}

const model::CleanupItem& ScannedModel::item(model::CategoryID category,
                                             const std::string& id) const {
    // A linear search of one category's items. A missing id throws rather than returning a
    // dangling reference.
    for (const model::CleanupItem& candidate : model->results().at(category).items) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    throw std::runtime_error("no item " + id);
}

model::CleanupItem row(const std::string& id, model::CategoryID category, std::int64_t size,
                       const std::string& path) {
    // Examples: an empty path with id "log" gives "/home/tester/log", "/abs/x" is kept as it is,
    // and "Docs/a.pdf" gives "/home/tester/Docs/a.pdf".
    const std::string full =
        path.empty() ? "/home/tester/" + id : (path.front() == '/' ? path : "/home/tester/" + path);
    model::CleanupItem item = trashItem(id, category, {full}, size);
    // The detail line shows the same full path that trashItem gets as the item's only path.
    item.detail = full;
    return item;
}

model::CleanupItem worktree(const std::string& id, const std::string& repository,
                            std::int64_t size) {
    // With repository "/home/tester/repo" and id "wt", the path is absolute:
    // "/home/tester/repo-worktrees/wt".
    model::CleanupItem item =
        row(id, model::CategoryID::worktrees, size, repository + "-worktrees/" + id);
    item.projectPath = repository;
    item.detail = "branch " + id;
    return item;
}

model::CleanupItem duplicateCopy(const std::string& id, const std::string& group,
                                 const std::string& path, std::int64_t size, bool oldest,
                                 std::optional<std::int64_t> epochSeconds) {
    model::CleanupItem item = row(id, model::CategoryID::duplicates, size, path);
    // The title is what follows the last '/', so "x/a" gives "a". With no '/', npos + 1 wraps to 0
    // and the whole path becomes the title.
    item.title = path.substr(path.rfind('/') + 1);
    item.duplicateGroup = group;
    item.isOldestCopy = oldest;
    if (epochSeconds) {
        // epochSeconds counts seconds from the system clock's epoch.
        item.date = std::chrono::system_clock::time_point(std::chrono::seconds(*epochSeconds));
    }
    return item;
}

model::CleanupItem dockerImage(const std::string& id, std::int64_t size) {
    model::CleanupItem item;
    item.id = id;
    item.category = model::CategoryID::docker;
    item.title = id;
    item.detail = "Image, not used by any container";
    item.size = size;
    // The removal carries the id and one name of the form "id:latest". Its middle field stays
    // empty.
    item.removal = model::DockerRemoval{model::DockerImage{id, {}, {id + ":latest"}}};
    return item;
}

model::CleanupItem simulatorDevice(const std::string& id, std::int64_t size) {
    model::CleanupItem item;
    item.id = id;
    item.category = model::CategoryID::simulators;
    item.title = id;
    item.detail = "iOS 17.2";
    item.size = size;
    item.removal = model::SimulatorDevice{id, std::nullopt};
    return item;
}

model::CleanupItem trashRow(std::int64_t size, const std::string& detail) {
    model::CleanupItem item;
    item.id = "trash";
    item.category = model::CategoryID::trash;
    item.title = "Trash";
    item.detail = detail;
    item.size = size;
    // Unlike row, no path is given here; the removal kind alone says what is done.
    item.removal = model::EmptyTrash{};
    return item;
}

} // namespace tarvik::testing
