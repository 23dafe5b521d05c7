// A full scan stopped while every tool hangs and the walks are far from done: each scanner still
// returns its output, soon, and no process it started lives on.

#include "EngineHome.h"

#include "model/CategoryID.h"
#include "platform/Spawn.h"
#include "support/FakeTool.h"
#include "support/ScopedRaceHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stop_token>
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

// Files of each bulk tree: folders enough that a walk held in one has most of the tree ahead.
constexpr int kBulkFiles = 5'000;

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

// Holds every walk that is about to enter a folder inside one of the bulk trees until the stop:
// however the machine schedules the scanners, the walks are far from done when it comes.
class BulkTreesHold {
public:
    BulkTreesHold(std::vector<std::string> roots, std::stop_token stop)
        : m_roots(std::move(roots)), m_stop(std::move(stop)) {}

    void afterLook(int folderFd, const char* name) {
        const std::string folder = folderPath(folderFd, name);
        const auto root = std::find(m_roots.begin(), m_roots.end(), folder);
        if (root == m_roots.end()) {
            return;
        }
        std::unique_lock lock(m_mutex);
        m_held.insert(*root);
        m_stopped.wait(lock, m_stop, [] { return false; });
    }

    // The bulk trees that a walk reached, at or before the stop.
    std::set<std::string> held() const {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    bool holdsEveryTree() const { return held().size() == m_roots.size(); }

private:
    // The folder that holds the entry looked at.
    static std::string folderPath(int folderFd, const char* name) {
        if (folderFd == AT_FDCWD) {
            return std::filesystem::path(name).parent_path().string();
        }
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folderFd), error)
            .string();
    }

    const std::vector<std::string> m_roots;
    const std::stop_token m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_stopped;
    std::set<std::string> m_held;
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
// Tool processes still running; the guard that ends the tools' groups if this process is killed
// is meant to run as long as it does.
std::vector<Process> leftBehind(const std::string& toolFolder) {
    const pid_t guard = platform::guardProcess();
    std::vector<Process> alive;
    for (const Process& process : processes()) {
        const bool ours =
            process.pid != guard && (process.parent == ::getpid() ||
                                     process.commandLine.find(toolFolder) != std::string::npos);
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
    // Trees where the scanners of the Library, the Trash and the temporary folders look; the
    // walk of the home passes them by and reaches git.
    std::vector<std::string> bulkTrees = {
        fixture.path("Library/Caches/com.example.bulk"),
        fixture.path("Library/Application Support/org.sample.bulk"),
        fixture.path(".cache/huggingface/hub/models--example--bulk"),
        fixture.outside("data/Trash/files/bulk"), fixture.outside("system/tmp/bulk")};
    for (std::string& tree : bulkTrees) {
        generate(tree, kBulkFiles);
        tree = std::filesystem::canonical(tree).string();
    }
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

    // The stop comes once every tool that can run hangs (xcrun runs only after xcode-select
    // answers) and a walk waits in every bulk tree: an event, not a time, so that a busy machine
    // still reaches them all first.
    const std::string xcrun = context.tools.candidates("xcrun").front();
    const auto everyToolHangs = [&] {
        return std::all_of(tools.begin(), tools.end(), [&](const auto& tool) {
            return tool->path() == xcrun || !tool->calls().empty();
        });
    };
    std::stop_source stop;
    BulkTreesHold hold(bulkTrees, stop.get_token());
    const testing::ScopedRaceHook hook(
        [&hold](int folderFd, const char* name) { hold.afterLook(folderFd, name); });
    std::atomic<Clock::time_point> stoppedAt{Clock::time_point::max()};
    std::jthread stopper([&] {
        // A bound only for a scan that never gets there; the checks below then say what's missing.
        const auto giveUp = Clock::now() + 240s;
        while (!(everyToolHangs() && hold.holdsEveryTree()) && Clock::now() < giveUp) {
            std::this_thread::sleep_for(10ms);
        }
        stoppedAt = Clock::now();
        stop.request_stop();
    });
    const testing::CatalogRun run = testing::runCatalog(context, stop.get_token());
    const auto ended = Clock::now();
    stopper.join();

    // Measured from the stop: the five seconds a tool that ignores SIGTERM gets before SIGKILL
    // and the scanners' winding down, however busy the machine; a tool that was never stopped
    // would hold the scan for 300 seconds.
    const auto afterStop = ended - stoppedAt.load();
    EXPECT_LT(afterStop, 120s) << std::chrono::duration<double>(afterStop).count() << " s";
    for (const model::CategoryID category : model::allCategories()) {
        EXPECT_EQ(run.outputsFor(category), 1) << model::rawValue(category);
    }
    EXPECT_GT(context.progress->read().entries, 0);
    // The stop ended tools that were hanging, and walks that had most of their trees ahead.
    for (const auto& tool : tools) {
        if (tool->path() != xcrun) {
            EXPECT_FALSE(tool->calls().empty()) << tool->path() << " was never run";
        }
    }
    const std::set<std::string> held = hold.held();
    for (const std::string& tree : bulkTrees) {
        EXPECT_TRUE(held.contains(tree)) << tree << " was never walked";
    }

    // Killed processes end as soon as they next run, which a busy machine may put off a while.
    std::vector<Process> alive = leftBehind(toolFolder);
    for (int attempt = 0; attempt < 200 && !alive.empty(); ++attempt) {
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
