#pragma once
// What a started child does until its exec, and the line of the tool guard's table it writes
// there: shared by the spawner (Spawn.cpp) and the guard (ToolGuard.cpp), used nowhere else.

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvik::platform {

// Everything the child needs, prepared before the start: the child may only make system calls
// (no allocation, no lock).
struct ChildPlan {
    const char* executable = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    int sources[3] = {-1, -1, -1}; // become standard input, output and error
    bool isNewSession = false;
    bool endsWithParent = true;
    pid_t parent = 0;
    int report = -1; // close-on-exec pipe: the errno of a failed step, nothing once exec worked
    char* slot = nullptr; // the guard's table line the child writes its group into; null for none
};

// argv or envp: a null-terminated array over strings the caller keeps.
std::vector<char*> pointersTo(const std::vector<std::string>& strings);

// One line of the table the guard reads once this process is gone: a mark ("+" for a group to
// end, " " for a free line), the group's number padded with spaces, a line break. The number is
// written before the mark, and the mark is one byte, so a process killed in between leaves a
// free line, never a partly written number.
inline constexpr std::size_t kSlotBytes = 12;
inline constexpr std::size_t kSlots = 8192;
inline constexpr char kLiveMark = '+';
inline constexpr char kFreeMark = ' ';

} // namespace tarvik::platform
