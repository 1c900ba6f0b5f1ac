#pragma once
// Grey photos of barcode labels on a desk, made with libzint and Qt: labels
// of any symbology, size and turn, with sensor noise.

#include <cstdint>
#include <string>
#include <vector>

#include <zint.h>

#include "imaging/byte_buffer.h"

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
    int quiet = -1; // modules of paper round the symbol; -1: 10 beside bars, 4 elsewhere
};

// What the labels lie on: mid grey, or with `square` > 0 checks of that many
// pixels in two greys (a busy desk, edges everywhere).
struct Desk {
    int square = 0;
    int dark = 120;
    int light = 120;
};

// A grey photo whose rows are packed, as the decoder leaves them.
struct Photo {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    GreyImage image() const { return {pixels.data(), width, height}; }
};

// A desk with the labels on it, softened by the smooth turn, then Gaussian
// sensor noise of `noise` grey levels (fixed seed).
Photo scene(const std::vector<Label>& labels, double noise = 0, int width = 1000, int height = 800,
            const Desk& desk = {});

// One upright label on a plain desk, wrapped round a bottle or tube whose
// axis runs along the label's columns and through its centre, seen straight
// on: its paper reaches `reach_degrees` round either side of the nearest
// line, and each column shows the paper at its arc length (the sides
// squeezed). No noise.
Photo scene_round_cylinder(const Label& label, double reach_degrees, int width = 1000,
                           int height = 800, const Desk& desk = {});

// Photos with no symbol in them, each named: an even grey, one long edge
// (paper beside a dark desk), a desk with no label.
struct NamedPhoto {
    const char* name;
    Photo photo;
};
std::vector<NamedPhoto> photos_without_a_symbol();

} // namespace plotwell::test
