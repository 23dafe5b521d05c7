#pragma once
// Why the donation sheet opens: after a cleanup (with the bytes it freed) or on request.

#include <QString>

#include <cstdint>

namespace tarvik::app {

class SupportPrompt {
public:
    static SupportPrompt manual() { return SupportPrompt(false, 0); }
    static SupportPrompt afterCleanup(std::int64_t freed) { return SupportPrompt(true, freed); }

    bool isAfterCleanup() const { return m_afterCleanup; }
    // The bytes freed; 0 for a manual prompt.
    std::int64_t freed() const { return m_freed; }

    // "manual", or "cleanup-" and the freed count in plain decimal digits: two cleanups of
    // different sizes are different sheets.
    QString id() const;

    friend bool operator==(const SupportPrompt&, const SupportPrompt&) = default;

private:
    SupportPrompt(bool afterCleanup, std::int64_t freed)
        : m_afterCleanup(afterCleanup), m_freed(freed) {}

    bool m_afterCleanup;
    std::int64_t m_freed;
};

} // namespace tarvik::app
