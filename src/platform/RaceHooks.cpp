/*
 * Keeps one hook in a function-local static: setAfterLook replaces it, and afterLook calls it only
 * when it is set.
 */
#include "platform/RaceHooks.h"

namespace tarvik::platform::RaceHooks {

namespace {

Hook& current() {
    static Hook hook;
    return hook;
}

} // namespace

void setAfterLook(Hook hook) {
    current() = std::move(hook);
}

void afterLook(int folderFd, const char* name) {
    if (const Hook& hook = current()) {
        hook(folderFd, name);
    }
}

} // namespace tarvik::platform::RaceHooks
