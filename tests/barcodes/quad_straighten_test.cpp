// Read-again copies of cut-outs: a symbol seen at a slant straightened to its
// four corners, and bars whose quiet zones a busy desk cuts short given
// paper-light margins again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <zint.h>

#include "barcodes/bar_regions.h"
#include "barcodes/barcode_passes.h"
#include "barcodes/quad_straighten.h"
#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"
#include "label_scene.h"

namespace plotwell {
namespace {

using test::NamedPhoto;
using test::Photo;
using test::photos_without_a_symbol;
using test::scene;

// A picture of `flat` as seen with `quad` of it filling a size x size frame:
// the label plane turned away from the camera when the quad is a trapezoid.
Photo seen_through(const Photo& flat, const Quad& quad, int size) {
    ByteBuffer out;
    const GreyImage warped = straighten_quad(flat.image(), 0, quad, size, 0, out);
    Photo photo;
    photo.width = warped.width;
    photo.height = warped.height;
    photo.pixels.assign(warped.pixels,
                        warped.pixels + static_cast<std::size_t>(warped.width) * warped.height);
    return photo;
}

bool reads(const Photo& photo, const std::string& text, const ReaderOptions& options) {
    MultiPassReader reader(extra_scan_passes(true), options);
    const auto symbols = reader.read(photo.image());
    if (!symbols)
        return false;
    const auto has = [&](const FoundSymbol& s) { return s.data == text; };
    return std::any_of(symbols->full_size.begin(), symbols->full_size.end(), has) ||
           std::any_of(symbols->added.begin(), symbols->added.end(), has);
}

// The label in the middle of a 600 x 600 scene; what the camera sees of it is
// the square round the middle squeezed on one side (the side farther away
// shows shorter), so corners found must be those of the squeezed symbol.
TEST(SymbolCorners, cornersOfASymbolFollowItsShapeAsSeen) {
    struct Case {
        const char* name;
        int symbology;
        double degrees; // turn of the label before the camera's view
        double squeeze; // share of the far side's length lost
    };
    const Case cases[] = {
        {"upright DataMatrix, seen square on", BARCODE_DATAMATRIX, 0, 0},
        {"DataMatrix turned 30 degrees", BARCODE_DATAMATRIX, 30, 0},
        {"Aztec with its far side a third shorter", BARCODE_AZTEC, 0, 0.35},
        {"QR Code turned 15 degrees, far side half as long", BARCODE_QRCODE, 15, 0.5},
    };
    for (const Case& c : cases) {
        const Photo flat =
            scene({{"SN:PW4471X", c.symbology, 6, c.degrees, 0.5, 0.5}}, 2, 600, 600);
        // The camera sees the flat scene's square [100, 500] with its right
        // side squeezed towards the middle.
        const double s = 200 * c.squeeze;
        const Quad view{PointF{100, 100}, PointF{500, 100 + s}, PointF{500, 500 - s},
                        PointF{100, 500}};
        const Photo seen = seen_through(flat, view, 600);
        const auto corners = symbol_corners(seen.image());
        ASSERT_TRUE(corners.has_value()) << c.name;
        // The symbol's corners as seen: straightened, the symbol fills most
        // of a square, whose read gives the text back.
        ByteBuffer out;
        const GreyImage square = straighten_quad(seen.image(), 0, *corners, 240, 30, out);
        bool read = false;
        for (const FoundSymbol& f : read_matrix_codes(square))
            read = read || f.data == "SN:PW4471X";
        EXPECT_TRUE(read) << c.name;
        // The view squeezes the right side of the flat scene into the full
        // height: as seen, the symbol's right side is the longer one.
        if (c.squeeze > 0) {
            Quad by_x = *corners;
            std::sort(by_x.begin(), by_x.end(), [](PointF p, PointF q) { return p.x < q.x; });
            const double left = std::abs(by_x[0].y - by_x[1].y);
            const double right = std::abs(by_x[2].y - by_x[3].y);
            EXPECT_GT(right, left * 1.1) << c.name;
        }
    }
}

TEST(SymbolCorners, noCornersWithoutADenseSymbol) {
    for (const NamedPhoto& c : photos_without_a_symbol())
        EXPECT_FALSE(symbol_corners(c.photo.image()).has_value()) << c.name;
}

TEST(SymbolCorners, symbolsSeenAtASlantAreReadOnlyWhenStraightened) {
    // A label on a phone-size desk photo, its plane turned far from the
    // camera: the far side (right) shows a fraction of the near one.
    // zxing-cpp's detectors follow a few degrees of perspective only.
    struct Case {
        const char* name;
        int symbology;
        int module;
        double degrees;   // the label's turn on the desk
        double far_share; // far side over near side
    };
    const Case cases[] = {
        {"Aztec, small modules, far side three eighths", BARCODE_AZTEC, 3, 35, 0.375},
        {"Aztec, far side three twentieths", BARCODE_AZTEC, 4, 10, 0.15},
        {"DataMatrix turned on the desk, far side three twentieths", BARCODE_DATAMATRIX, 3, 35,
         0.15},
    };
    for (const Case& c : cases) {
        const Photo flat =
            scene({{"AZ-PW4471K", c.symbology, c.module, c.degrees, 0.5, 0.5}}, 2, 1600, 1600);
        const double far = 400 * c.far_share;
        const Quad view{PointF{400, 400}, PointF{1200, 800 - far}, PointF{1200, 800 + far},
                        PointF{400, 1200}};
        const Photo seen = seen_through(flat, view, 1600);
        ReaderOptions plain;
        plain.straighten = false;
        EXPECT_FALSE(reads(seen, "AZ-PW4471K", plain)) << c.name;
        EXPECT_TRUE(reads(seen, "AZ-PW4471K", ReaderOptions{})) << c.name;
    }
}

// An upright cut-out: bars in the middle, each side a desk texture that is
// uneven from top to bottom.
Photo bars_between_desk(int desk) {
    Photo photo;
    photo.width = 300;
    photo.height = 60;
    photo.pixels.resize(300 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) {
            std::uint8_t v = 0;
            if (x < desk || x >= 300 - desk)
                v = ((x / 7 + y / 9) % 2) ? 60 : 120;
            else
                v = ((x - desk) / 4) % 3 == 0 ? 30 : 225;
            photo.pixels[static_cast<std::size_t>(y) * 300 + x] = v;
        }
    return photo;
}

TEST(WhitenBeyondBars, theDeskBesideTheBarsTurnsPaperLightAndTheBarsStay) {
    struct Case {
        const char* name;
        int desk;      // columns of desk on each side
        bool whitened; // a copy is made
    };
    const Case cases[] = {
        {"a wide desk each side", 80, true},
        {"a narrow desk each side", 20, true},
        {"bars from edge to edge", 0, false},
        {"desk all across", 150, false},
    };
    for (const Case& c : cases) {
        const Photo cut = bars_between_desk(c.desk);
        ByteBuffer out;
        const GreyImage copy = whiten_beyond_bars(cut.image(), out);
        ASSERT_EQ(copy.width > 0, c.whitened) << c.name;
        if (!c.whitened)
            continue;
        ASSERT_EQ(copy.width, cut.width);
        ASSERT_EQ(copy.height, cut.height);
        for (int y = 0; y < cut.height; y += 7)
            for (int x = 0; x < cut.width; ++x) {
                const std::uint8_t was = cut.pixels[static_cast<std::size_t>(y) * cut.width + x];
                const std::uint8_t now = copy.pixels[static_cast<std::size_t>(y) * cut.width + x];
                if (x < c.desk || x >= cut.width - c.desk)
                    ASSERT_GE(now, 200) << c.name << " desk at " << x << "," << y;
                else
                    ASSERT_EQ(now, was) << c.name << " bars at " << x << "," << y;
            }
    }
}

} // namespace
} // namespace plotwell
