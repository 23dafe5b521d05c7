/*
 * Encodes text with libqrencode into a width-by-width grid of dark and light modules, and picks a
 * whole pixel scale for drawing that grid.
 */
#include "model/QRCode.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace tarvik::model::QRCode {

std::optional<QRMatrix> matrix(const std::string& text) {
    // The unique_ptr frees the encoder's result through QRcode_free on every return path. Version
    // 0 lets the library choose the smallest symbol that fits.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    QRMatrix result;
    result.width = code->width;
    const auto cells =
        static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    result.dark.resize(cells);
    for (std::size_t index = 0; index < cells; ++index) {
        // Each byte of the library's data carries flags, and its lowest bit marks a dark module.
        result.dark[index] = (code->data[index] & 1) != 0;
    }
    return result;
}

int scaleFactor(int width, int points) {
    if (width <= 0) {
        return 1;
    }
    // Example: width 25 and 100 points give 200 / 25 = 8 pixels per module. Width 33 and 10 points
    // give 20 / 33 = 0, which is raised to 1.
    return std::max(1, (2 * points) / width);
}

} // namespace tarvik::model::QRCode
