// Matrix symbols found by their own outline: seen at a slant, tightly
// cropped, straightened on paper and read.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <zint.h>

#include "barcodes/matrix_regions.h"
#include "barcodes/symbol_outline.h"
#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"
#include "label_scene.h"

namespace plotwell {
namespace {

using test::NamedPhoto;
using test::Photo;
using test::photos_without_a_symbol;
using test::scene;

constexpr double kPi = 3.14159265358979323846;

// What a camera `focal` pixels from the middle of `flat` sees of it when
// the plane is turned `yaw` degrees about its vertical axis and `pitch`
// about its horizontal one: a frame as large as `flat`, each of its pixels
// the point of the plane on its ray (a perspective view; the far side
// shows shorter).
Photo seen_at_slant(const Photo& flat, double yaw, double pitch, double focal) {
    const double a = yaw * kPi / 180, b = pitch * kPi / 180;
    // R = Rx(pitch) * Ry(yaw): the plane's axes r1, r2 and its normal n.
    const double r1[3] = {std::cos(a), std::sin(b) * std::sin(a), -std::cos(b) * std::sin(a)};
    const double r2[3] = {0, std::cos(b), std::sin(b)};
    const double n[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2],
                         r1[0] * r2[1] - r1[1] * r2[0]};
    const double cx = flat.width / 2.0, cy = flat.height / 2.0;
    // The plane point on the ray through image point (u, v), the plane's
    // middle `focal` ahead of the camera.
    auto on_plane = [&](double u, double v) {
        const double d[3] = {(u - cx) / focal, (v - cy) / focal, 1};
        const double t = n[2] * focal / (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
        const double x[3] = {t * d[0], t * d[1], t * d[2] - focal};
        return PointF{cx + x[0] * r1[0] + x[1] * r1[1] + x[2] * r1[2],
                      cy + x[0] * r2[0] + x[1] * r2[1] + x[2] * r2[2]};
    };
    // Four points fix the view (a homography): the frame's corners.
    const Quad corners{on_plane(0, 0), on_plane(flat.width, 0), on_plane(flat.width, flat.height),
                       on_plane(0, flat.height)};
    ByteBuffer out;
    // straighten_quad makes a square: the frame is square.
    const GreyImage seen = straighten_quad(flat.image(), 0, corners, flat.width, 0, out);
    Photo photo;
    photo.width = seen.width;
    photo.height = seen.height;
    photo.pixels.assign(seen.pixels,
                        seen.pixels + static_cast<std::size_t>(seen.width) * seen.height);
    return photo;
}

bool has_text(const std::vector<FoundSymbol>& symbols, const std::string& text) {
    for (const FoundSymbol& s : symbols)
        if (s.data == text)
            return true;
    return false;
}

TEST(OutlineReader, matrixSymbolsSeenAtFortyDegreesAreReadStraightened) {
    struct Case {
        const char* name;
        int symbology;
        int module;
        double yaw, pitch;
        int quiet; // modules of paper round the symbol
    };
    const Case cases[] = {
        {"Aztec turned 40 degrees about its vertical axis", BARCODE_AZTEC, 5, 40, 0, 4},
        {"Aztec turned 40 degrees about both axes", BARCODE_AZTEC, 5, 40, -40, 4},
        {"DataMatrix turned 40 degrees about both axes", BARCODE_DATAMATRIX, 5, -40, 40, 4},
        {"DataMatrix at 40 degrees with no quiet zone", BARCODE_DATAMATRIX, 5, 40, 25, 0},
        {"small Aztec at 40 degrees, 3 pixels a module", BARCODE_AZTEC, 3, 40, 30, 2},
    };
    const std::string text = "SN:PW4471XK";
    for (const Case& c : cases) {
        const Photo flat =
            scene({{text, c.symbology, c.module, 0, 0.5, 0.5, c.quiet}}, 2, 500, 500);
        const Photo seen = seen_at_slant(flat, c.yaw, c.pitch, 1000);
        // A candidate box round the symbol, with some desk in it, as the
        // reader's ladder cuts it out: a view into the photo.
        const MatrixRegion box{seen.width / 4, seen.height / 4, seen.width / 2, seen.height / 2};
        const GreyImage cut{seen.pixels.data() + static_cast<std::size_t>(box.y) * seen.width +
                                box.x,
                            box.width, box.height};
        OutlineReader reader;
        EXPECT_TRUE(has_text(reader.read(cut, seen.width), text)) << c.name;
    }
}

TEST(OutlineReader, noOutlineWithoutASymbol) {
    for (const NamedPhoto& c : photos_without_a_symbol()) {
        EXPECT_FALSE(symbol_outline(c.photo.image()).has_value()) << c.name;
        OutlineReader reader;
        EXPECT_TRUE(reader.read(c.photo.image()).empty()) << c.name;
    }
}

// The straightened copy's corners and the outline read from the same
// search: the recipe's one CornerSearch decides both.
TEST(SymbolOutline, oneCornerSearchDecidesTheOutlineAndTheCorners) {
    const Photo photo = scene({{"SN:PW4471XK", BARCODE_DATAMATRIX, 6, 20, 0.5, 0.5}}, 2, 400, 400);
    const CornerSearch& recipe = reading_recipe().corner_search;
    EXPECT_TRUE(symbol_outline(photo.image(), 0, recipe).has_value());
    EXPECT_TRUE(symbol_corners(photo.image(), 0, recipe).has_value());
    struct Case {
        const char* name;
        CornerSearch search;
    };
    CornerSearch more_blocks = recipe;
    more_blocks.min_blocks = 100000;
    CornerSearch wider_range = recipe;
    wider_range.min_range = 256;
    const Case cases[] = {{"more busy blocks than the photo has", more_blocks},
                          {"a grey range wider than any", wider_range}};
    for (const Case& c : cases) {
        EXPECT_FALSE(symbol_outline(photo.image(), 0, c.search).has_value()) << c.name;
        EXPECT_FALSE(symbol_corners(photo.image(), 0, c.search).has_value()) << c.name;
        OutlineReader reader;
        EXPECT_TRUE(reader.read(photo.image(), 0, c.search).empty()) << c.name;
    }
}

} // namespace
} // namespace plotwell
