/*
 * Gives the move-to-another-disk tests their shared pieces. The removal engine answers each check
 * from per-path maps that the test fills, and it logs every call under a mutex. A temporary folder
 * on /dev/shm is deleted when the object is destroyed. itemOf turns fixture paths into a Trash
 * cleanup item. moveToTrash really trashes into the home Trash taken from HOME, so trashed() can
 * rebuild where a target landed.
 */
#include "MoverTestSupport.h"

#include "model/TrashFailureText.h"
#include "platform/Trash.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarvik::testing {

std::optional<std::string>
FakeRemovalEngine::answer(const std::map<std::string, std::string>& answers,
                          const std::string& call, const std::string& path) const {
    // The lock guards m_calls because checks may come from several threads. Each call is logged
    // as, for example, "problem /x/a.txt", even when no answer is set for that path.
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call + " " + path);
    const auto found = answers.find(path);
    // A path missing from the map gives no answer, which the caller reads as no problem.
    return found == answers.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> FakeRemovalEngine::problem(const model::FileTarget& target,
                                                      std::stop_token) const {
    return answer(problems, "problem", target.path);
}

std::optional<std::string> FakeRemovalEngine::runningProblem(const std::string& path,
                                                             std::stop_token) const {
    return answer(running, "running", path);
}

std::optional<std::string>
FakeRemovalEngine::usedByRunningApp(const model::FileTarget& target) const {
    return answer(used, "used", target.path);
}

std::optional<std::string>
FakeRemovalEngine::moveToTrash(const std::vector<model::FileTarget>& targets,
                               std::stop_token) const {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back("trash");
    }
    // A preset trashFailure is returned before any target moves, so every file stays where it was.
    if (trashFailure) {
        return trashFailure;
    }
    const auto trash = platform::Trash::standard(std::getenv("HOME"), {});
    for (const model::FileTarget& target : targets) {
        // Stops at the first target that fails, so earlier targets stay in the Trash.
        if (const auto failure = trash.trashItem(target.path)) {
            return model::trashFailureText(*failure);
        }
    }
    return std::nullopt;
}

std::vector<std::string> FakeRemovalEngine::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::string FakeRemovalEngine::trashed(const std::string& name) {
    return platform::Trash::standard(std::getenv("HOME"), {}).homeTrash() + "/files/" + name;
}

OtherDisk::OtherDisk() {
    std::string pattern = "/dev/shm/tarvik-move-test.XXXXXX";
    // mkdtemp overwrites the XXXXXX inside pattern with the name of the folder it created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("can't create a folder in /dev/shm");
    }
    m_path = pattern;
    // Grants every permission to all users, so an unprivileged process can also write there.
    std::filesystem::permissions(m_path, std::filesystem::perms::all);
}

OtherDisk::~OtherDisk() {
    std::error_code ignored;
    // Errors are swallowed because a destructor must not throw.
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> OtherDisk::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

model::CleanupItem itemOf(const std::vector<std::string>& paths) {
    model::TrashRemoval removal;
    for (const std::string& path : paths) {
        auto target = model::FileTarget::watching(path);
        if (!target) {
            throw std::runtime_error("can't record " + path);
        }
        removal.targets.push_back(*target);
    }
    model::CleanupItem item;
    // The id is the first path, or "empty" when no paths are given.
    item.id = paths.empty() ? "empty" : paths.front();
    item.title = "item";
    item.removal = removal;
    return item;
}

} // namespace tarvik::testing
