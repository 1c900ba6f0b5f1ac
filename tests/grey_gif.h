#pragma once
// Qt reads GIF but has no GIF writer: test photos and fuzz seeds are written
// by hand as small uncompressed GIFs of grey levels. The LZW stream starts
// over with a clear code often enough that its codes stay nine bits wide.

#include <algorithm>
#include <cstdint>
#include <string>

#include <QImage>

namespace plotwell::fixtures {

inline std::string grey_gif(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::string out = "GIF89a";
    auto word = [&out](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    word(grey.width());
    word(grey.height());
    out += static_cast<char>(0xF7); // global colour table of 256 entries
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i)
        out.append(3, static_cast<char>(i));
    out += ',';
    word(0);
    word(0);
    word(grey.width());
    word(grey.height());
    out += '\0';
    out += static_cast<char>(8); // minimum code size

    std::string data;
    std::uint32_t bits = 0;
    int bit_count = 0;
    auto code = [&](int c) {
        bits |= static_cast<std::uint32_t>(c) << bit_count;
        bit_count += 9;
        while (bit_count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            bit_count -= 8;
        }
    };
    int since_clear = 0;
    code(256);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (since_clear == 250) {
                code(256);
                since_clear = 0;
            }
            code(grey.constScanLine(y)[x]);
            ++since_clear;
        }
    }
    code(257);
    if (bit_count > 0)
        data += static_cast<char>(bits & 0xFF);
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out += static_cast<char>(n);
        out.append(data, i, n);
    }
    out += '\0';
    out += ';';
    return out;
}

} // namespace plotwell::fixtures
