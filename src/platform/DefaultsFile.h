#pragma once
// The user defaults' file on disk: what tells one file from the one that replaced it, its text
// read whole, and the locks that Tarvik processes writing it take so as to save in turn.

#include "platform/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::DefaultsFile {

// What tells one file from the one that replaced it, or from itself edited in place. An edit in
// place that keeps the size and the modification time to the nanosecond goes unseen.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// What is at path now, without following a link; nothing when nothing is there.
std::optional<Identity> identityAt(const std::string& path);

// cantRead: no permission, a read error, a link, not a regular file.
enum class Reading { missing, cantRead, tooLarge, read };
// The file's text in *text when the answer is read (at most sizeLimit bytes); what it was when
// opened in *file whenever it was opened.
Reading read(const std::string& path, std::size_t sizeLimit, std::string* text,
             std::optional<Identity>* file);

// The folder that holds path; empty when path is not absolute.
std::string folderOf(const std::string& path);

// What a save of the file at path names its new file until it is renamed over path:
// "<path>.saving-XXXXXX".
inline constexpr std::string_view kSavingInfix = ".saving-";
// A new file of a save left alone this long is taken for the leftover of a save that was
// killed halfway.
inline constexpr std::chrono::hours kStaleSaveAge{1};

enum class Replacing { replaced, changedMeanwhile, failed };
// Writes text to a new file beside path (0600) and syncs it; then, when what is at path is still
// expected (nothing for no file), renames it over path and syncs the folder, so that the new name
// is on disk too. What was written goes to *written when the answer is replaced; nothing is left
// behind otherwise. changedMeanwhile: another file took the place of the expected one (during a
// sync that stalled, say), and was left as it is.
Replacing replace(const std::string& path, std::string_view text,
                  const std::optional<Identity>& expected, std::optional<Identity>* written);

// Removes the new files of saves of path that were killed halfway: this user's, untouched for
// kStaleSaveAge before now.
void removeStaleSaves(const std::string& path, std::chrono::system_clock::time_point now);

// The lock that writers of the file at path hold from their look at it to the rename of the new
// one, so that no two take the same file as their base and one's change is lost for good: a lock
// of "<path>.lock" beside it (made 0600). Held while the object lives.
class WriterLock {
public:
    WriterLock() = default;

    // Taken at once when no other writer holds it; busy when one does. Neither when the lock
    // can't be had at all: the write then goes on as if no other process wrote the file.
    // A second lock of the same file, the turn, is held with it: writers that gave up on the
    // first take the turn only, so that they save in turn with each other and with the first's
    // holder.
    static WriterLock tryTake(const std::string& path);
    // Waits at most forLock for that lock, then at most forTurn for the second, whether the
    // first was had or not. When both waits end without it, holds neither.
    static WriterLock waitFor(const std::string& path, std::chrono::milliseconds forLock,
                              std::chrono::milliseconds forTurn);

    bool isBusy() const { return m_isBusy; }

private:
    UniqueFd m_fd;
    UniqueFd m_turn;
    bool m_isBusy = false;
};

} // namespace tarvik::platform::DefaultsFile
