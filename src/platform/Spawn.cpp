#include "platform/Spawn.h"

#include <csignal>

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tarvik::platform {

namespace {

// argv or envp: a null-terminated array over strings the caller keeps.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

class Attributes {
public:
    explicit Attributes(bool isNewSession) {
        m_error = ::posix_spawnattr_init(&m_attributes);
        if (m_error != 0) {
            return;
        }
        sigset_t signals;
        sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&m_attributes, &signals);
        sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&m_attributes, &signals);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (isNewSession) {
            flags |= POSIX_SPAWN_SETSID;
        }
        ::posix_spawnattr_setflags(&m_attributes, flags);
    }
    ~Attributes() {
        if (m_error == 0) {
            ::posix_spawnattr_destroy(&m_attributes);
        }
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    int error() const { return m_error; }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    int m_error = 0;
};

class FileActions {
public:
    FileActions(int input, int output, int error) {
        m_error = ::posix_spawn_file_actions_init(&m_actions);
        if (m_error != 0) {
            return;
        }
        const int sources[] = {input, output, error};
        for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
            if (sources[target] >= 0) {
                ::posix_spawn_file_actions_adddup2(&m_actions, sources[target], target);
            }
        }
        // Descriptors other code opened without close-on-exec stay out of the program.
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
    }
    ~FileActions() {
        if (m_error == 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    int error() const { return m_error; }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    int m_error = 0;
};

} // namespace

Spawned spawnProcess(const SpawnRequest& request) {
    const Attributes attributes(request.isNewSession);
    const FileActions actions(request.input, request.output, request.error);
    if (attributes.error() != 0 || actions.error() != 0) {
        return {0, attributes.error() != 0 ? attributes.error() : actions.error()};
    }
    std::vector<char*> argv = pointersTo(request.arguments);
    std::vector<char*> envp;
    if (request.environment) {
        envp = pointersTo(*request.environment);
    }
    Spawned result;
    result.error =
        ::posix_spawn(&result.pid, request.executable.c_str(), actions.get(), attributes.get(),
                      argv.data(), request.environment ? envp.data() : environ);
    return result;
}

} // namespace tarvik::platform
