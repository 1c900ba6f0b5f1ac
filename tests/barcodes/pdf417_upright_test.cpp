// PDF417 at any tilt: the tilt from the symbol's own start and stop
// patterns, and a tilted label read.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <zint.h>

#include "barcodes/barcode_passes.h"
#include "barcodes/pdf417_upright.h"
#include "label_scene.h"

namespace plotwell {
namespace {

using test::Photo;
using test::scene;

const std::string kText = "ASSET 4471093385 LOC B2";

TEST(Pdf417Tilt, theTiltOfTheSymbolsOwnPatterns) {
    struct Case {
        const char* name;
        double degrees; // the label's turn, counter-clockwise as seen
    };
    const Case cases[] = {
        {"turned 8 degrees", 8},
        {"turned 20 degrees", 20},
        {"turned 35 degrees the other way", -35},
    };
    for (const Case& c : cases) {
        const Photo photo = scene({{kText, BARCODE_PDF417, 3, c.degrees, 0.5, 0.5}}, 3, 900, 900);
        const auto pose = find_pdf417(photo.image());
        ASSERT_TRUE(pose.has_value()) << c.name;
        // Clockwise as seen positive: a label turned counter-clockwise
        // shows a negative tilt.
        EXPECT_NEAR(pose->degrees, -c.degrees, 2.0) << c.name;
        // The patterns lie round the label's middle.
        EXPECT_NEAR(pose->patterns.x + pose->patterns.width / 2.0, 450, 30) << c.name;
        EXPECT_NEAR(pose->patterns.y + pose->patterns.height / 2.0, 450, 30) << c.name;
        EXPECT_NEAR(pose->module, 3, 1) << c.name;
    }
}

TEST(Pdf417Tilt, noTiltWithoutPdf417Patterns) {
    struct Case {
        const char* name;
        Photo photo;
    };
    const Case cases[] = {
        {"a Code 128 label turned 20 degrees",
         scene({{"PW-4471093", BARCODE_CODE128, 3, 20, 0.5, 0.5}}, 3, 600, 600)},
        {"a DataMatrix",
         scene({{"SN:PW4471XK", BARCODE_DATAMATRIX, 6, 20, 0.5, 0.5}}, 3, 600, 600)},
        {"a desk with no label", scene({}, 4, 600, 600)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(find_pdf417(c.photo.image()).has_value()) << c.name;
}

TEST(Pdf417Tilt, patternsOnFewerRowsThanTheLimitsAskGiveNoTilt) {
    const Photo photo = scene({{kText, BARCODE_PDF417, 3, 20, 0.5, 0.5}}, 3, 900, 900);
    Pdf417Limits limits = reading_recipe().pdf417;
    ASSERT_TRUE(find_pdf417(photo.image(), 0, limits).has_value());
    limits.min_rows = 1000;
    EXPECT_FALSE(find_pdf417(photo.image(), 0, limits).has_value());
}

TEST(Pdf417Upright, aPdf417LabelTurned20DegreesIsRead) {
    // A label about 900 pixels wide on a 2000 x 1500 photo.
    const Photo photo =
        scene({{"ASSET 1093385447", BARCODE_PDF417, 8, 20, 0.5, 0.5}}, 3, 2000, 1500);
    MultiPassReader reader;
    const auto symbols = reader.read(photo.image());
    ASSERT_TRUE(symbols.has_value());
    const auto has = [](const FoundSymbol& s) { return s.data == "ASSET 1093385447"; };
    EXPECT_TRUE(std::any_of(symbols->full_size.begin(), symbols->full_size.end(), has) ||
                std::any_of(symbols->added.begin(), symbols->added.end(), has));
}

} // namespace
} // namespace plotwell
