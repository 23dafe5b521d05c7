#pragma once
// What the tests of a move to another disk share: a removal engine whose answers the test sets,
// a destination on another device (a tmpfs), and items built from fixture paths.

#include "model/CleanupItem.h"
#include "services/RemovalEngine.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

class FakeRemovalEngine : public services::RemovalEngine {
public:
    std::map<std::string, std::string> problems; // by path
    std::map<std::string, std::string> running;  // by path
    std::map<std::string, std::string> used;     // by path
    std::optional<std::string> trashFailure;

    std::optional<std::string> problem(const model::FileTarget& target,
                                       std::stop_token stop) const override;
    std::optional<std::string> runningProblem(const std::string& path,
                                              std::stop_token stop) const override;
    std::optional<std::string> usedByRunningApp(const model::FileTarget& target) const override;
    // Moves the targets into this process's (isolated) home Trash.
    std::optional<std::string> moveToTrash(const std::vector<model::FileTarget>& targets,
                                           std::stop_token stop) const override;

    std::vector<std::string> calls() const;
    // Where moveToTrash put the target with this name.
    static std::string trashed(const std::string& name);

private:
    std::optional<std::string> answer(const std::map<std::string, std::string>& answers,
                                      const std::string& call, const std::string& path) const;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_calls;
};

// A fresh folder on /dev/shm (another device than the fixtures), removed at the end.
class OtherDisk {
public:
    OtherDisk();
    ~OtherDisk();
    OtherDisk(const OtherDisk&) = delete;
    OtherDisk& operator=(const OtherDisk&) = delete;
    const std::string& path() const { return m_path; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

// An item that goes to the Trash, with a part per path as the scan would record it.
model::CleanupItem itemOf(const std::vector<std::string>& paths);

} // namespace tarvik::testing
