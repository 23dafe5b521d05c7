/*
 * Finds which paths are mount points in the calling thread's mount namespace by reading
 * /proc/thread-self/mountinfo. Each thread keeps its own ThreadTable, which holds the open
 * mountinfo descriptor, the namespace inode it was read in and the parsed points. points() and
 * isPoint() both go through currentPoints(), which re-reads the table only when it is missing, the
 * namespace changed, or poll reports a change. Reading rewinds the descriptor, then parses the
 * text with pointsIn and decoded.
 */
#include "platform/MountTable.h"

#include "platform/UniqueFd.h"

#include <unordered_set>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform::MountTable {

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Turns each backslash followed by three octal digits into one byte, and copies everything else
// unchanged. For example "\040" gives (0<<6)|(4<<3)|0 = 32, a space. A backslash with fewer than
// three octal digits after it stays as it is.
std::string decoded(std::string_view raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && isOctal(raw[i + 1]) && isOctal(raw[i + 2]) &&
            isOctal(raw[i + 3])) {
            text += static_cast<char>(((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) |
                                      (raw[i + 3] - '0'));
            i += 3;
        } else {
            text += raw[i];
        }
    }
    return text;
}

// The calling thread's table, kept between questions: read again only when the kernel marks it
// changed (the poll of mountinfo) or the thread is in another namespace than when it was read.
class ThreadTable {
public:
    struct Points {
        std::vector<std::string> inOrder;
        std::unordered_set<std::string> all;
    };

    // Nothing when the table can't be read.
    const Points* current() {
        // The inode of the namespace link identifies the thread's mount namespace. A different
        // inode means the thread has moved to another namespace, so the table is opened again.
        struct stat space {};
        if (::stat("/proc/thread-self/ns/mnt", &space) != 0) {
            return nullptr;
        }
        bool isStale = !m_table || space.st_ino != m_space;
        if (isStale) {
            m_table.reset(::open("/proc/thread-self/mountinfo", O_RDONLY | O_CLOEXEC));
            m_space = space.st_ino;
        } else {
            // With a timeout of 0 this only checks the descriptor. Any nonzero result, including
            // an error, is treated as a change and forces a re-read.
            struct pollfd change {
                m_table.get(), POLLPRI, 0
            };
            isStale = ::poll(&change, 1, 0) != 0;
        }
        // On failure the descriptor is dropped, so the next call opens and reads the table afresh
        // instead of trusting points from a broken read.
        if (!m_table || (isStale && !read())) {
            m_table.reset();
            return nullptr;
        }
        return &m_points;
    }

private:
    bool read() {
        // The same descriptor is read again after each change, so each read must start from offset
        // 0 to get the whole current table.
        if (::lseek(m_table.get(), 0, SEEK_SET) != 0) {
            return false;
        }
        std::string text;
        char buffer[16384];
        ssize_t count = 0;
        while ((count = ::read(m_table.get(), buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        // A read error leaves the earlier points in place, but current() reports nothing for this
        // call.
        if (count < 0) {
            return false;
        }
        m_points.inOrder = pointsIn(text);
        m_points.all =
            std::unordered_set<std::string>(m_points.inOrder.begin(), m_points.inOrder.end());
        return true;
    }

    UniqueFd m_table; // this thread's mountinfo, polled for changes
    ino_t m_space = 0;
    Points m_points;
};

const ThreadTable::Points* currentPoints() {
    // Each thread has its own table, so no lock is needed. Its descriptor closes when the thread
    // exits.
    static thread_local ThreadTable table;
    return table.current();
}

} // namespace

std::vector<std::string> pointsIn(std::string_view mountInfo) {
    std::vector<std::string> points;
    while (!mountInfo.empty()) {
        const std::size_t end = mountInfo.find('\n');
        const std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        std::size_t start = 0;
        // Skips four spaces to reach the fifth field. For "36 35 98:0 /a /b rw", start lands on
        // "/b". Lines with fewer than four spaces, including empty ones, are skipped. A last field
        // with no space after it runs to the end of the line.
        for (int field = 0; field < 4 && start != std::string_view::npos; ++field) {
            start = line.find(' ', start);
            start = start == std::string_view::npos ? start : start + 1;
        }
        if (start == std::string_view::npos) {
            continue;
        }
        points.push_back(decoded(line.substr(start, line.find(' ', start) - start)));
    }
    return points;
}

std::vector<std::string> points() {
    const ThreadTable::Points* current = currentPoints();
    return current ? current->inOrder : std::vector<std::string>();
}

std::optional<bool> isPoint(const std::string& path) {
    const ThreadTable::Points* current = currentPoints();
    if (current == nullptr) {
        return std::nullopt;
    }
    // Matches the exact text of the table, so the caller's path must already have the same form.
    return current->all.contains(path);
}

} // namespace tarvik::platform::MountTable
