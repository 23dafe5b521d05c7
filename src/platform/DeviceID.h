#pragma once
// The number of the file system an entry lives on, as the system gives it (st_dev), never
// narrowed: two file systems whose numbers share their low 32 bits stay apart.

#include <compare>
#include <cstdint>

#include <sys/stat.h>

namespace tarvik::platform {

class DeviceID {
public:
    constexpr DeviceID() = default;
    constexpr explicit DeviceID(std::uint64_t value) : m_value(value) {}
    static constexpr DeviceID of(const struct stat& status) {
        return DeviceID(static_cast<std::uint64_t>(status.st_dev));
    }

    constexpr std::uint64_t value() const { return m_value; }
    // The low 32 bits as a signed number, for a stored or shown field that holds only those;
    // never for deciding whether two entries are the same.
    constexpr std::int32_t narrowed() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_value));
    }
    constexpr bool isDeviceOf(const struct stat& status) const { return *this == of(status); }

    friend constexpr bool operator==(DeviceID, DeviceID) = default;
    friend constexpr auto operator<=>(DeviceID, DeviceID) = default;

private:
    std::uint64_t m_value = 0;
};

} // namespace tarvik::platform
