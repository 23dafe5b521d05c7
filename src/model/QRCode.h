#pragma once
// QR codes for donation addresses: the module matrix; the screens draw it.

#include <optional>
#include <string>
#include <vector>

namespace tarvik::model {

struct QRMatrix {
    int width = 0;          // modules per side
    std::vector<bool> dark; // width × width, row by row
    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)]; }
    friend bool operator==(const QRMatrix&, const QRMatrix&) = default;
};

namespace QRCode {

// The UTF-8 bytes of text encoded at error-correction level M; nothing when it can't be encoded.
std::optional<QRMatrix> matrix(const std::string& text);

// Pixels per module for an image of `points` points drawn at two pixels a point:
// the largest whole number not above 2 × points ÷ width, at least 1.
int scaleFactor(int width, int points);

} // namespace QRCode
} // namespace tarvik::model
