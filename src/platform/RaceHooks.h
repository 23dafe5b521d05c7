#pragma once
// A point where a test can change the file system between the look at an entry (lstat, fstatat)
// and the open or change that follows, to show that the second step makes sure it still has
// the entry it looked at. Nothing is set outside tests.

#include <functional>

namespace tarvik::platform::RaceHooks {

// Receives the folder descriptor (or AT_FDCWD) and the name that was just looked at.
using Hook = std::function<void(int folderFd, const char* name)>;

// Replaces the hook; an empty one removes it. Not for use while a walk runs on another thread.
void setAfterLook(Hook hook);

// Runs the hook, if one is set.
void afterLook(int folderFd, const char* name);

} // namespace tarvik::platform::RaceHooks
