// The storage screens: the storage screen before and after a real analysis of a generated home,
// with a kind and a folder opened; Large Folders without and with an analysis; the dashboard's
// storage panel on its own.

#include "../../app/AppTestKit.h"
#include "../ScreenFixtures.h"
#include "Tour.h"

#include "app/AppModel.h"
#include "services/StorageAnalyzer.h"
#include "support/FixtureTree.h"
#include "views/storage/LargeFoldersView.h"
#include "views/storage/StoragePanel.h"
#include "views/storage/StorageView.h"
#include "views/storage/UsageRow.h"

#include <QVBoxLayout>

#include <chrono>
#include <string>

namespace tarvik::views {
namespace {

// A decimal megabyte, 1,000,000 bytes, which matches the sizes the files are given.
constexpr std::int64_t kMB = 1'000'000;

// A small home with photos, videos, music, documents, downloads, a project, caches and an
// application, about 100 MB in all.
void buildHome(testing::FixtureTree& tree, const std::string& home) {
    // Every path is relative to home, which is itself relative to the tree.
    const auto file = [&](const std::string& relative, std::int64_t size) {
        tree.file(home + "/" + relative, size);
    };
    const std::string originals = "Pictures/Photo Library/Originals/";
    // Six files of 3 MB each, 18 MB in all, named IMG_0011 to IMG_0016 because 10 + i runs from 11
    // to 16.
    for (int i = 1; i <= 6; ++i) {
        file(originals + "2019/Trip/IMG_00" + std::to_string(10 + i) + ".jpg", 3 * kMB);
    }
    for (int i = 1; i <= 3; ++i) {
        // Three files of 2 MB each, 6 MB in all, named IMG_0211 to IMG_0213.
        file(originals + "2019/Hike/IMG_02" + std::to_string(10 + i) + ".heic", 2 * kMB);
    }
    for (int i = 1; i <= 4; ++i) {
        // 5 * kMB / 2 is 2,500,000 bytes, so the four files DSC_0401 to DSC_0404 make 10 MB.
        file(originals + "2021/Birthday/Day 1/DSC_0" + std::to_string(400 + i) + ".jpg",
             5 * kMB / 2);
    }
    // Thirty files of 40,000 bytes each, 1.2 MB in all. The tree adds up to 88.76 MB.
    for (int i = 0; i < 30; ++i) {
        file(originals + "thumb-" + std::to_string(i) + ".jpg", 40'000);
    }
    file("Pictures/Wallpapers/mountains.png", 3 * kMB / 2);
    file("Movies/Holiday in the mountains.mov", 12 * kMB);
    file("Movies/Screen Recording.mp4", 4 * kMB);
    for (int i = 1; i <= 3; ++i) {
        file("Music/The Band/Live at the Hall/0" + std::to_string(i) + ".flac", 3 * kMB);
    }
    file("Documents/Taxes/2023 return.pdf", 2 * kMB);
    file("Documents/Thesis/thesis-final-v3.docx", 6 * kMB / 5);
    for (int i = 0; i < 40; ++i) {
        file("Documents/Notes/note-" + std::to_string(i) + ".txt", 6'000);
    }
    file("Downloads/debian-12-netinst.iso", 8 * kMB);
    file("Downloads/fonts.zip", 3 * kMB);
    // Two hundred files of 8,000 bytes each come to 1.6 MB spread over many small files.
    for (int i = 0; i < 200; ++i) {
        file("Projects/shop/node_modules/pkg" + std::to_string(i) + "/index.js", 8'000);
    }
    file("Projects/shop/src/app.ts", 20'000);
    file(".cache/thumbnails/large/cache.db", 5 * kMB);
    file("Applications/Editor.app/Contents/MacOS/editor", 6 * kMB);
}

// Keeps the fake environment but points home at the generated tree, uses the real clock and the
// real StorageAnalyzer, and fixes the disk's figures at 150 MB and 35 MB. Reveal does nothing.
app::AppEnvironment realAnalysis(const std::string& home) {
    app::AppEnvironment environment = testing::fakeEnvironment({});
    environment.home = home;
    environment.now = [] { return std::chrono::system_clock::now(); };
    // The walks are real; the disk's figures are a small disk's, so the bar shows proportions.
    environment.diskSpace = [] { return model::DiskSpace{150 * kMB, 35 * kMB}; };
    environment.analyzeStorage = [](const services::StorageAnalyzer::Request& request,
                                    model::ScanProgress& progress, std::stop_token stop) {
        return services::StorageAnalyzer::analyze(request, progress, std::move(stop));
    };
    environment.reveal = [](const std::string&, std::stop_token) {};
    return environment;
}

// waitFor's result is discarded, so after a timeout the tour still goes on to the shot.
void analyze(app::AppModel& model) {
    model.analyzeStorage();
    static_cast<void>(testing::waitFor([&] { return !model.isAnalyzingStorage(); }));
}

// Clicks the first row that has the given object name, is visible within root, is clickable, and
// has the given title when one is passed. It then settles for 50 ms. With no match it does
// nothing, so the next shot repeats the previous state.
void click(QWidget& root, const QString& name, const QString& title = {}) {
    for (UsageRow* row : root.findChildren<UsageRow*>(name)) {
        if (row->isVisibleTo(&root) && (title.isEmpty() || row->content().title == title) &&
            row->isClickable()) {
            row->click();
            tour::Tour::settle(50);
            return;
        }
    }
}

} // namespace
} // namespace tarvik::views

TARVIK_TOUR(storage) {
    using namespace tarvik;
    using namespace tarvik::views;
    // The generated tree is the home folder itself.
    testing::FixtureTree tree;
    // The model gets the path that folder returns, while buildHome is given the path relative to
    // the tree.
    const std::string home = tree.folder("home/tester");
    buildHome(tree, "home/tester");
    const QSize screen(1000, 980);

    // This model is never analyzed, so its screens show the state before any analysis.
    auto before = testing::makeModel(realAnalysis(home));
    {
        StorageView view(*before);
        tour.save(view, QStringLiteral("storage-before"), QSize(1000, 420));
        StoragePanel panel(*before);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(20, 20, 20, 20);
        // panel lives on the stack. It is parented to page only for the shot and then unparented,
        // so that page does not delete it when page is destroyed.
        panel.setParent(&page);
        layout->addWidget(&panel);
        layout->addStretch();
        tour.save(page, QStringLiteral("storage-panel-empty"), QSize(760, 200));
        panel.setParent(nullptr);
        LargeFoldersView large(*before);
        tour.save(large, QStringLiteral("large-folders-before"), QSize(1000, 420));
    }

    auto model = testing::makeModel(realAnalysis(home));
    analyze(*model);
    StorageView view(*model);
    tour.save(view, QStringLiteral("storage-report"), screen);
    // Each click opens a row that the next one needs: first the photos kind, then the first
    // visible folder, then its first visible subfolder.
    click(view, QStringLiteral("storage.bucket.photos"));
    tour.save(view, QStringLiteral("storage-bucket"), screen);
    click(view, QStringLiteral("storage.folder"));
    tour.save(view, QStringLiteral("storage-folder"), screen);
    click(view, QStringLiteral("storage.subfolder"));
    tour.save(view, QStringLiteral("storage-subfolder"), screen);

    {
        QWidget page;
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(20, 20, 20, 20);
        // Unlike the earlier panel, this one is created with new under page, and page deletes it.
        auto* panel = new StoragePanel(*model, &page);
        layout->addWidget(panel);
        layout->addStretch();
        tour.save(page, QStringLiteral("storage-panel"), QSize(760, 260));
        // The page is resized and then saved at that same size, so the second shot is the narrow
        // layout.
        page.resize(420, 330);
        tour.save(page, QStringLiteral("storage-panel-narrow"), QSize(420, 330));
    }

    // A real analysis of this small home finds no folder full of small files.
    LargeFoldersView emptyList(*model);
    tour.save(emptyList, QStringLiteral("large-folders-none-found"), QSize(1000, 560));

    // A third model whose analysis returns a prepared report dated two hours back instead of
    // walking the tree. The lambda holds its own copy of the report.
    app::AppEnvironment built = realAnalysis(home);
    const auto report =
        testing::largeFoldersReport(home, std::chrono::system_clock::now() - std::chrono::hours(2));
    built.analyzeStorage = [report](const services::StorageAnalyzer::Request&, model::ScanProgress&,
                                    std::stop_token) { return report; };
    auto listed = testing::makeModel(std::move(built));
    analyze(*listed);
    LargeFoldersView large(*listed);
    tour.save(large, QStringLiteral("large-folders"), QSize(1000, 820));
}
