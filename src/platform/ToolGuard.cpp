#include "platform/ToolGuard.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

// Waits for the end of its standard input (this process never writes to it: the end comes
// when this process has ended), then reads the table (its standard output, a memory file this
// process writes) and kills every group marked there. Only numbers are taken.
constexpr const char* kGuardScript = R"(trap '' HUP INT TERM QUIT PIPE
while read -r ignored; do :; done
while read -r line; do
  case $line in
  +*) number=${line#+}
      case $number in ''|*[!0-9]*) ;; *) kill -9 "-$number" 2>/dev/null ;; esac ;;
  esac
done < /proc/$$/fd/1
)";

} // namespace

char* ToolGuard::slotForStart() {
    if (!isRunning() && !start()) {
        return nullptr;
    }
    return m_free.empty() ? nullptr : m_table + m_free.back() * kSlotBytes;
}

void ToolGuard::started(char* slot, pid_t pid) {
    if (slot == nullptr || pid <= 0) {
        return;
    }
    // The line handed out last, which is the last free one.
    m_slots[pid] = m_free.back();
    m_free.pop_back();
}

void ToolGuard::forget(pid_t group) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(group);
    if (found == m_slots.end()) {
        return;
    }
    __atomic_store_n(m_table + found->second * kSlotBytes, kFreeMark, __ATOMIC_RELEASE);
    m_free.push_back(found->second);
    m_slots.erase(found);
}

void ToolGuard::abandon() {
    ::close(m_end.release());
}

// The guard never reads from its input: it reads as closed only once the guard has ended,
// which also leaves it to be reaped.
bool ToolGuard::isRunning() {
    if (!m_end) {
        return false;
    }
    pollfd ready{m_end.get(), POLLOUT, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLERR | POLLHUP)) == 0) {
        return true;
    }
    while (::waitpid(m_pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
    m_end.reset();
    return false;
}

bool ToolGuard::start() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd theirs(ends[0]);
    UniqueFd ours(ends[1]);
    const UniqueFd table(
        static_cast<int>(::syscall(SYS_memfd_create, "tarvik-tool-groups", MFD_CLOEXEC)));
    const UniqueFd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!table || !nothing ||
        ::ftruncate(table.get(), static_cast<off_t>(kSlots * kSlotBytes)) != 0) {
        return false;
    }
    void* mapped =
        ::mmap(nullptr, kSlots * kSlotBytes, PROT_READ | PROT_WRITE, MAP_SHARED, table.get(), 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    char* const lines = static_cast<char*>(mapped);
    for (std::size_t index = 0; index < kSlots; ++index) {
        std::memset(lines + index * kSlotBytes, ' ', kSlotBytes - 1);
        lines[index * kSlotBytes + kSlotBytes - 1] = '\n';
    }
    const std::vector<std::string> arguments = {"tarvik-tool-guard", "-c", kGuardScript};
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    ChildPlan plan;
    plan.executable = "/bin/sh";
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.sources[STDIN_FILENO] = theirs.get();
    plan.sources[STDOUT_FILENO] = table.get();
    plan.sources[STDERR_FILENO] = nothing.get();
    plan.isNewSession = true; // no terminal's signals, no group of ours
    plan.endsWithParent = false;
    const Spawned started = m_launch(plan);
    if (started.error != 0) {
        ::munmap(mapped, kSlots * kSlotBytes);
        return false;
    }
    // The table of a guard that went away is kept: a child may still hold one of its lines.
    m_table = lines;
    m_free.clear();
    for (std::size_t index = kSlots; index > 0; --index) {
        m_free.push_back(index - 1);
    }
    m_slots.clear();
    m_pid = started.pid;
    m_end = std::move(ours);
    return true;
}

} // namespace tarvik::platform
