/*
 * Hasher folds typed values into a 64-bit state one at a time. Each add mixes the value with
 * everything fed before, so both the values and their order decide the result. Every overload ends
 * in add(std::uint64_t).
 */
#pragma once
// Feeding values into one 64-bit hash, field by field.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik::model {

class Hasher {
public:
    void add(std::uint64_t value) {
        // splitmix64 finaliser over the running state: mixes every bit of every value.
        std::uint64_t z = m_state + 0x9e3779b97f4a7c15ULL + value;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        m_state = z ^ (z >> 31);
    }
    void add(std::int64_t value) { add(static_cast<std::uint64_t>(value)); }
    void add(std::int32_t value) {
        // The value is sign-extended, so an int32 and an int64 of the same value hash alike.
        add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
    void add(bool value) { add(static_cast<std::uint64_t>(value ? 1 : 0)); }
    void add(std::string_view text) {
        // The length goes in first, so splitting the same bytes differently between two strings
        // changes the hash. Bytes then go in eight at a time, and a shorter tail forms one chunk
        // of its own.
        add(static_cast<std::uint64_t>(text.size()));
        std::uint64_t chunk = 0;
        int filled = 0;
        for (unsigned char c : text) {
            chunk = (chunk << 8) | c;
            if (++filled == 8) {
                add(chunk);
                chunk = 0;
                filled = 0;
            }
        }
        if (filled > 0) {
            add(chunk);
        }
    }
    template <typename T> void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) {
            add(*value);
        }
    }
    template <typename T> void add(const std::vector<T>& values) {
        add(static_cast<std::uint64_t>(values.size()));
        for (const T& value : values) {
            add(value);
        }
    }
    std::uint64_t value() const { return m_state; }

private:
    std::uint64_t m_state = 0x6a09e667f3bcc908ULL;
};

} // namespace tarvik::model
