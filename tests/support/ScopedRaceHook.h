#pragma once
// Installs a race hook (platform/RaceHooks.h) for the length of one test.

#include "platform/RaceHooks.h"

#include <utility>

namespace tarvik::testing {

class ScopedRaceHook {
public:
    explicit ScopedRaceHook(platform::RaceHooks::Hook hook) {
        platform::RaceHooks::setAfterLook(std::move(hook));
    }
    ~ScopedRaceHook() { platform::RaceHooks::setAfterLook({}); }
    ScopedRaceHook(const ScopedRaceHook&) = delete;
    ScopedRaceHook& operator=(const ScopedRaceHook&) = delete;
};

} // namespace tarvik::testing
