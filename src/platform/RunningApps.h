#pragma once
// The applications running now. On this platform a process counts as an application bundle when
// its executable lies in "*.app/Contents/MacOS/"; every process also counts by its executable's
// file name, so tools such as editors and agents can be found by name.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvik::platform {

struct RunningApp {
    int pid = 0;
    std::string executable;       // the resolved executable path
    std::string bundlePath;       // "…/Foo.app", or empty when not inside a bundle
    std::string bundleIdentifier; // from the bundle's Info.plist, or empty
    std::string name;             // the bundle's display name, else the executable's file name
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

class RunningApps {
public:
    virtual ~RunningApps() = default;
    // A fresh snapshot of the running applications of this user.
    virtual std::vector<RunningApp> list() const = 0;
};

// Reads /proc/*/exe of this user's processes. Bundle identifiers and names are read by the
// caller-supplied reader (the model parses Info.plist files; this layer stays below it).
class ProcRunningApps final : public RunningApps {
public:
    using InfoReader = std::function<void(const std::string& bundlePath, RunningApp& app)>;
    explicit ProcRunningApps(InfoReader readInfo = {});
    std::vector<RunningApp> list() const override;

private:
    InfoReader m_readInfo;
};

// A fixed list, for tests.
class FixedRunningApps final : public RunningApps {
public:
    explicit FixedRunningApps(std::vector<RunningApp> apps) : m_apps(std::move(apps)) {}
    std::vector<RunningApp> list() const override { return m_apps; }

private:
    std::vector<RunningApp> m_apps;
};

// The bundle identifiers of the applications apps lists now; none when apps is null.
std::set<std::string> runningIdentifiers(const RunningApps* apps);

} // namespace tarvik::platform
