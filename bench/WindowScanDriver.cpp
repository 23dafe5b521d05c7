// The whole application's scan, timed from the outside: builds the real model and main window
// (offscreen unless a display is set), presses "Scan", and reports as one JSON line how long it
// took until the last category was shown, and the peak resident memory after the scan and after
// every category screen was opened once.
//
// usage: window-scan-driver [--now SECONDS] [--path NAME=P[:P...]]... [--tool NAME=PATH]...
//                           [--shots FOLDER]
// --shots also saves pictures of the window after the scan (dashboard, storage, a few
// categories) for the README.
// The home, the Trash and the temporary folders come from HOME, XDG_DATA_HOME and TMPDIR, as
// in the application.

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/SidebarDestination.h"
#include "model/CategoryID.h"
#include "views/look/Theme.h"
#include "views/shell/AppShell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// VmHWM of this process, in kilobytes.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Lets every queued result and paint happen.
void drain(QWidget& window) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    static_cast<void>(window.grab());
}

} // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    tarvik::views::Theme::install(application);

    tarvik::app::AppEnvironment environment = tarvik::app::AppEnvironment::standard();
    QString shots;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        const auto equals = value.find('=');
        if (option == "--now") {
            const auto now =
                std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(value)));
            environment.now = [now] { return now; };
        } else if (option == "--path" && equals != std::string::npos) {
            environment.systemPaths.set(value.substr(0, equals),
                                        split(value.substr(equals + 1), ':'));
        } else if (option == "--shots") {
            shots = QString::fromStdString(value);
        } else if (option == "--tool" && equals != std::string::npos) {
            environment.tools.set(value.substr(0, equals), value.substr(equals + 1));
        } else {
            std::fprintf(stderr, "usage: %s [--now S] [--path NAME=P[:P...]] [--tool NAME=PATH]\n",
                         argv[0]);
            return 2;
        }
    }

    tarvik::app::AppModel model(std::move(environment));
    tarvik::views::AppShell shell(model, [](QWidget*) { return true; });
    QWidget& window = shell.mainWindow();
    window.resize(1200, 800);
    window.show();
    drain(window);

    QElapsedTimer timer;
    timer.start();
    model.startScan();
    while (!model.hasScanned()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    drain(window);
    const qint64 scanMs = timer.elapsed();
    const long afterScan = peakResidentKilobytes();

    QElapsedTimer browsing;
    browsing.start();
    for (const auto category : tarvik::model::allCategories()) {
        model.setSelection({});
        model.setDestination(tarvik::app::SidebarDestination::category(category));
        drain(window);
    }
    model.setDestination(tarvik::app::SidebarDestination::overview());
    drain(window);
    const qint64 browseMs = browsing.elapsed();
    const long afterBrowsing = peakResidentKilobytes();

    if (!shots.isEmpty()) {
        using tarvik::app::SidebarDestination;
        using tarvik::model::CategoryID;
        while (model.isAnalyzingStorage()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        QDir().mkpath(shots);
        const std::pair<const char*, SidebarDestination> pictures[] = {
            {"dashboard", SidebarDestination::overview()},
            {"storage", SidebarDestination::storage()},
            {"projects", SidebarDestination::category(CategoryID::projects)},
            {"duplicates", SidebarDestination::category(CategoryID::duplicates)},
        };
        for (const auto& [name, destination] : pictures) {
            model.setDestination(destination);
            drain(window);
            QTest::qWait(300);
            window.grab().save(
                QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
    }

    std::size_t items = 0;
    for (const auto& [category, result] : model.results()) {
        items += result.items.size();
    }
    std::printf("{\"scan_ms\":%lld,\"browse_ms\":%lld,\"items\":%zu,\"peak_kb_after_scan\":%ld,"
                "\"peak_kb_after_browsing\":%ld}\n",
                static_cast<long long>(scanMs), static_cast<long long>(browseMs), items, afterScan,
                afterBrowsing);
    return 0;
}
