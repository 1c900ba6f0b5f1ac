#pragma once
// Grey photos of barcode labels on a desk, made with libzint and Qt: labels
// of any symbology, size and turn, with sensor noise.

#include <cstdint>
#include <string>
#include <vector>

#include <zint.h>

#include "photos/byte_buffer.h"

namespace plotwell::test {

// A label in a scene: the symbol at `module` pixels per module on white
// paper, turned by `degrees` (counter-clockwise as seen) about its centre,
// which sits at (x, y) as fractions of the scene.
struct Label {
    std::string data;
    int symbology = BARCODE_CODE128;
    int module = 3;
    double degrees = 0;
    double x = 0.5, y = 0.5;
};

// A grey photo whose rows are packed, as the decoder leaves them.
struct Photo {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    GreyImage image() const { return {pixels.data(), width, height}; }
};

// A desk of mid grey with the labels on it, softened by the smooth turn, then
// Gaussian sensor noise of `noise` grey levels (fixed seed).
Photo scene(const std::vector<Label>& labels, double noise = 0, int width = 1000, int height = 800);

} // namespace plotwell::test
