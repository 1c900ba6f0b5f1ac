/*
 * Turns bytes into a grid of dark and light modules with libqrencode, and draws such a grid as an
 * SVG string. The encoder copies the library's result into a QrMatrix, so the drawing needs
 * nothing from the library. The quiet zone exists only in the drawing, as an offset added to each
 * coordinate.
 */
#include "script/qr_matrix.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <qrencode.h>

namespace plotwell {

Result<QrMatrix> encode_qr(std::string_view bytes) {
    // Cleared first, so that an ERANGE left by an earlier call is not taken for this one's error.
    errno = 0;
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code) {
        if (errno == ERANGE)
            return Error{"the text is too long for a QR code"};
        return Error{std::string("the QR code could not be made: ") + std::strerror(errno)};
    }
    const int size = code->width;
    std::vector<bool> dark(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // The library stores one byte per module, and its lowest bit says dark; the other bits
    // describe the module's role and are masked off.
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = (code->data[i] & 1) != 0;
    return QrMatrix(size, std::move(dark));
}

std::string qr_svg(const QrMatrix& matrix, std::string_view css_class) {
    // A code of 21 modules gives a side of 21 + 2 * 4 = 29.
    const int side = matrix.size() + 2 * kQrQuietZone;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"";
    out += css_class;
    out += "\" viewBox=\"0 0 " + std::to_string(side) + ' ' + std::to_string(side) +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + std::to_string(side) +
           "\" height=\"" + std::to_string(side) + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
    for (int y = 0; y < matrix.size(); ++y) {
        int x = 0;
        while (x < matrix.size()) {
            if (!matrix.dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            // The bound is tested first, because dark() does no check and x == size() would read
            // from the next row.
            while (x < matrix.size() && matrix.dark(x, y))
                ++x;
            const std::string run = std::to_string(x - start);
            // Seven dark modules from the top left corner give "M4,4h7v1h-7z".
            out += 'M' + std::to_string(start + kQrQuietZone) + ',' +
                   std::to_string(y + kQrQuietZone) + 'h' + run + "v1h-" + run + 'z';
        }
    }
    out += "\"/></svg>";
    return out;
}

} // namespace plotwell
