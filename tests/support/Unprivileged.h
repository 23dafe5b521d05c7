#pragma once
// Running a check as an unprivileged user, so that unreadable fixtures stay unreadable when the
// tests run as root (as CI does).

#include <functional>
#include <optional>
#include <string>

namespace tarvik::testing {

// Runs body in a forked child. As root the child first becomes uid/gid 65534 with no
// supplementary groups; as any other user it keeps its rights (they are already limited).
// Returns what body returned, or nothing when the child could not drop its rights or crashed;
// *why then says what happened, for GTEST_SKIP or a failure message.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                           std::string* why = nullptr);

// Convenience for tests: true when the current process runs as root.
bool isRoot();

} // namespace tarvik::testing

// Runs `expression` (a std::string) unprivileged into `variable`; skips the test with a clear
// message when privileges can't be dropped.
#define TARVIK_RUN_UNPRIVILEGED(variable, expression)                                              \
    std::string variable;                                                                          \
    {                                                                                              \
        std::string tarvikWhy_;                                                                    \
        auto tarvikResult_ =                                                                       \
            ::tarvik::testing::runUnprivileged([&] { return (expression); }, &tarvikWhy_);         \
        if (!tarvikResult_) {                                                                      \
            GTEST_SKIP() << "can't run this check as an unprivileged user: " << tarvikWhy_;        \
        }                                                                                          \
        variable = *tarvikResult_;                                                                 \
    }
