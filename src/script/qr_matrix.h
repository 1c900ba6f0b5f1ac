#pragma once
// A QR code's modules, made by libqrencode, and drawn as SVG.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace plotwell {

// The modules of one QR code, row by row, without quiet zone.
class QrMatrix {
public:
    QrMatrix(int size, std::vector<bool> dark) : size_(size), dark_(std::move(dark)) {}

    // Modules per side.
    int size() const { return size_; }
    bool dark(int x, int y) const {
        return dark_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
                     static_cast<std::size_t>(x)];
    }

private:
    int size_;
    std::vector<bool> dark_;
};

// The white border the reader needs around the modules, in modules.
inline constexpr int kQrQuietZone = 4;

// The QR code of the bytes as they are (8-bit mode, error correction level
// M, the smallest version that holds them); an error when they do not fit
// or the library fails.
Result<QrMatrix> encode_qr(std::string_view bytes);

// The code as an SVG element: one unit per module, the quiet zone included
// in its view box, dark modules as one path of rectangles "M{x},{y}h{w}v1h-{w}z"
// (one per run of dark modules in a row), so it prints sharp at any size.
// `css_class` is set on the <svg> element.
std::string qr_svg(const QrMatrix& matrix, std::string_view css_class);

} // namespace plotwell
