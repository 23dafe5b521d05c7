// A full scan stopped while every tool hangs and the walks are far from done: each scanner still
// returns its output, soon, and no process it started lives on.

#include "EngineHome.h"

#include "model/CategoryID.h"
#include "support/FakeTool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Files whose number keeps the scanners that walk them busy past the wait before the stop.
constexpr int kGeneratedFiles = 160'000;

void makeFolder(const std::string& path) {
    ASSERT_TRUE(::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) << path;
}

// count empty files in folders of 500 below root, made quickly.
void generate(const std::string& root, int count) {
    std::filesystem::create_directories(root);
    for (int index = 0; index < count; ++index) {
        const std::string folder = root + "/d" + std::to_string(index / 500);
        if (index % 500 == 0) {
            makeFolder(folder);
        }
        const std::string path = folder + "/f" + std::to_string(index);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
}

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    std::string commandLine;
};

std::vector<Process> processes() {
    std::vector<Process> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream statFile("/proc/" + name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        Process process;
        process.pid = std::stoi(name);
        std::istringstream fields(stat.substr(close + 1));
        fields >> process.state >> process.parent;
        std::ifstream commandFile("/proc/" + name + "/cmdline");
        process.commandLine.assign(std::istreambuf_iterator<char>(commandFile), {});
        for (char& c : process.commandLine) {
            c = c == '\0' ? ' ' : c;
        }
        found.push_back(process);
    }
    ::closedir(proc);
    return found;
}

// The processes still running that this test started: its own children (orphans come back to
// it as their subreaper) and anything running one of the fake tools.
std::vector<Process> leftBehind(const std::string& toolFolder) {
    std::vector<Process> alive;
    for (const Process& process : processes()) {
        const bool ours = process.parent == ::getpid() ||
                          process.commandLine.find(toolFolder) != std::string::npos;
        if (ours && process.state != 'Z' && process.state != 'X') {
            alive.push_back(process);
        }
    }
    return alive;
}

TEST(EngineStop, AStoppedScanReturnsEveryOutputSoonAndLeavesNoProcessBehind) {
    // Orphaned grandchildren (the tools' own children) become this process's children.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testing::EngineHome fixture;
    // Large trees where the scanners of the Library, the Trash and the temporary folders look;
    // the walk of the home gets far less, so that it reaches git before the stop.
    const int perPlace = kGeneratedFiles / 5;
    for (const char* place :
         {"Library/Caches/com.example.bulk", "Library/Application Support/org.sample.bulk",
          ".cache/huggingface/hub/models--example--bulk"}) {
        generate(fixture.path(place), perPlace);
    }
    generate(fixture.outside("data/Trash/files/bulk"), perPlace);
    generate(fixture.outside("system/tmp/bulk"), perPlace);
    generate(fixture.path("Code/generated"), 2'000);

    // Every tool hangs for 300 seconds and ignores SIGTERM: only the kill 5 seconds later ends
    // it.
    const std::string toolFolder = fixture.outside("hanging");
    model::ScanContext context = fixture.context();
    std::vector<std::unique_ptr<testing::FakeTool>> tools;
    for (const char* name : {"git", "docker", "xcrun", "xcode-select", "ps"}) {
        tools.push_back(std::make_unique<testing::FakeTool>(toolFolder, name));
        testing::FakeResponse hang;
        hang.sleepSeconds = 300;
        hang.ignoreTerminate = true;
        tools.back()->respond(hang);
        context.tools.set(name, tools.back()->path());
    }

    std::stop_source stop;
    const auto start = Clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(1s);
        stop.request_stop();
    });
    const testing::CatalogRun run = testing::runCatalog(context, stop.get_token());
    const auto elapsed = Clock::now() - start;
    stopper.join();

    // One second, the five seconds a tool that ignores SIGTERM gets before SIGKILL, and a
    // little for the scanners to wind down (more on a machine busy with other tests; a tool that
    // was never stopped would hold the scan for 300 seconds).
    EXPECT_LT(elapsed, 12s) << std::chrono::duration<double>(elapsed).count() << " s";
    for (const model::CategoryID category : model::allCategories()) {
        EXPECT_EQ(run.outputsFor(category), 1) << model::rawValue(category);
    }
    EXPECT_GT(context.progress->read().entries, 0);
    // The stop ended tools that were hanging (xcrun runs only after xcode-select answers).
    for (const auto& tool : tools) {
        if (tool->path() != context.tools.candidates("xcrun").front()) {
            EXPECT_FALSE(tool->calls().empty()) << tool->path() << " was never run";
        }
    }

    std::vector<Process> alive = leftBehind(toolFolder);
    for (int attempt = 0; attempt < 20 && !alive.empty(); ++attempt) {
        std::this_thread::sleep_for(50ms);
        alive = leftBehind(toolFolder);
    }
    for (const Process& process : alive) {
        ADD_FAILURE() << "still running: " << process.pid << " " << process.commandLine;
    }
    // The kills may leave zombies with this process; they are reaped here.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace
} // namespace tarvik::scanners
