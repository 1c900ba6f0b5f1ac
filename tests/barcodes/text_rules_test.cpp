// One text per symbol: where the readers say a symbol lies, mapped back
// from the copies they read; texts read at one place settled by a further
// read of it; interleaved 2 of 5 over EAN/UPC dropped; labels side by side
// or stacked close never taken for one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <zint.h>

#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/matrix_regions.h"
#include "barcodes/symbol_place.h"
#include "barcodes/text_rules.h"
#include "imaging/grey_transform.h"
#include "label_scene.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

using test::Label;
using test::Photo;
using test::scene;
using Outline = std::vector<PointF>;
using Texts = std::vector<std::string>;

// A linear symbol's outline as ZBar gives it: two points on each of the
// rows from `top` to `bottom` that decoded.
Outline rows(double left, double right, double top, double bottom) {
    Outline points;
    for (double y = top; y <= bottom; y += 1) {
        points.push_back({left, y});
        points.push_back({right, y});
    }
    return points;
}

Outline corners(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

struct PlaceCase {
    const char* name;
    Outline a, b;
    bool same;
};

std::vector<PlaceCase> place_cases() {
    return {
        {"oneSymbolReadByBothReaders", rows(100, 400, 200, 270), corners(102, 230, 398, 240), true},
        {"partOfASymbolOverIt", rows(100, 400, 200, 270), corners(260, 225, 400, 245), true},
        {"labelsSideBySide", rows(100, 400, 200, 270), rows(430, 730, 200, 270), false},
        // An asset label's serial over its part number, 5 pixels apart, the
        // lower one read along two rows only.
        {"labelsStackedClose", rows(100, 400, 200, 275), rows(100, 400, 315, 316), false},
        {"anOutlineNotKnown", rows(100, 400, 200, 270), {}, false},
    };
}

class SamePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(SamePlace, tellsOneSymbolFromTwo) {
    EXPECT_EQ(same_place(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(same_place(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Cases, SamePlace, testing::ValuesIn(place_cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

// A point of the photo, marked by a bright pixel in a dark image, found in
// each copy the passes read and mapped back by the copy's PlaceMap.
TEST(PlaceMap, copiesMapBackToWhereThePhotoShowsThePoint) {
    const int w = 240, h = 180;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, 0);
    const PointF mark{150, 60};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            pixels[static_cast<std::size_t>(mark.y + dy) * w + static_cast<int>(mark.x) + dx] = 255;
    const GreyImage photo{pixels.data(), w, h};
    auto brightest = [](const GreyImage& image) {
        // The centre of the brightest pixels.
        int best = 0;
        for (int i = 0; i < image.width * image.height; ++i)
            best = std::max<int>(best, image.pixels[i]);
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.pixels[static_cast<std::size_t>(y) * image.width + x] >= best - 8) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        return PointF{sx / n, sy / n};
    };
    ByteBuffer a, b, c, d;
    struct Copy {
        const char* name;
        GreyImage image;
        PlaceMap map;
    };
    const Copy copies[] = {
        {"shrunk", shrink_box(photo, 3, a), PlaceMap::shrunk(3)},
        {"turned", turn_image(photo, 30, b), turned_map(w, h, 30)},
        {"upscaled", upscale(photo, 3, c), upscaled_map(3)},
        {"cutOutTurned", cut_out_turned(photo, {100, 20, 100, 90}, -20, 0.5, d),
         cut_out_turned_map({100, 20, 100, 90}, -20, 0.5)},
    };
    for (const Copy& copy : copies) {
        const PointF back = copy.map(brightest(copy.image));
        EXPECT_NEAR(back.x, mark.x, 1.5) << copy.name;
        EXPECT_NEAR(back.y, mark.y, 1.5) << copy.name;
    }
    // A copy of a copy: turned, then up-scaled.
    const GreyImage turned = turn_image(photo, -40, a);
    const PointF back =
        upscaled_map(2).then(turned_map(w, h, -40))(brightest(upscale(turned, 2, b)));
    EXPECT_NEAR(back.x, mark.x, 1.5);
    EXPECT_NEAR(back.y, mark.y, 1.5);
}

// A symbol read at `outline`, its text `data` (EAN-13 unless `type` says).
FoundSymbol read_at(const std::string& data, Outline outline, int type = 13) {
    return {type, data, type == 25 ? "I2/5" : "EAN-13", std::move(outline)};
}

Texts written(const PhotoSymbols& symbols) {
    Texts texts;
    for (const FoundSymbol& s : symbols.kept_full_size())
        texts.push_back(s.data);
    for (const FoundSymbol& s : symbols.added)
        texts.push_back(s.data);
    return texts;
}

// The thin-bar UPC-A of real shots: its true text and a checksum-valid
// wrong one (five digits apart, its last six too) that both readers give.
const std::string kTrue = "0036000291452";
const std::string kThinBars = "0036771241457";

struct TallyCase {
    const char* name;
    std::vector<FoundSymbol> full_size;
    std::vector<FoundSymbol> extra; // read by zxing-cpp in pass 1
    std::vector<FoundSymbol> read_again;
    Texts written;
    std::vector<Texts> disagreements;
    int further_reads;
};

std::vector<TallyCase> tally_cases() {
    const Outline label = rows(100, 400, 200, 270);
    const Outline beside = rows(430, 730, 200, 270);
    return {
        {"furtherReadKeepsTheTextItConfirms",
         {read_at(kThinBars, label)},
         {read_at(kTrue, corners(101, 230, 399, 236))},
         {read_at(kTrue, corners(100, 210, 400, 260))},
         {kTrue},
         {},
         1},
        {"furtherReadGivingBothAtOnePlaceWritesNeither",
         {read_at(kThinBars, label), read_at(kTrue, label)},
         {},
         {read_at(kTrue, label), read_at(kThinBars, corners(100, 215, 400, 250))},
         {},
         {{kThinBars, kTrue}},
         1},
        {"furtherReadGivingNeitherWritesNeither",
         {read_at(kTrue, label)},
         {read_at(kThinBars, label)},
         {},
         {},
         {{kTrue, kThinBars}},
         1},
        {"furtherReadShowingTwoSymbolsApartKeepsBoth",
         {read_at(kTrue, label)},
         {read_at("4006381333931", label)},
         {read_at(kTrue, label), read_at("4006381333931", beside)},
         {kTrue, "4006381333931"},
         {},
         1},
        {"interleaved2of5OverAnEanIsDroppedWithoutFurtherRead",
         {read_at(kTrue, label), read_at("123456", corners(300, 220, 460, 250), 25)},
         {},
         {},
         {kTrue},
         {},
         0},
        {"labelsSideBySideBothStand",
         {read_at(kTrue, label), read_at("4006381333931", beside)},
         {read_at(kTrue, label), read_at("4006381333931", beside)},
         {},
         {kTrue, "4006381333931"},
         {},
         0},
        {"textsWithoutAPlaceAreLeftToTheOtherRules",
         {read_at(kTrue, label)},
         {read_at("4006381333931", {})},
         {},
         {kTrue, "4006381333931"},
         {},
         0},
    };
}

class OneTextPerSymbol : public testing::TestWithParam<TallyCase> {};

TEST_P(OneTextPerSymbol, settlesTextsReadAtOnePlace) {
    const TallyCase& c = GetParam();
    TextTally tally(c.full_size);
    for (const FoundSymbol& s : c.extra)
        tally.note(s, true, 1);
    int further_reads = 0;
    const PhotoSymbols symbols = std::move(tally).settle(true, [&](const PlaceBox&) {
        ++further_reads;
        return c.read_again;
    });
    EXPECT_EQ(written(symbols), c.written);
    EXPECT_EQ(symbols.disagreements, c.disagreements);
    EXPECT_EQ(further_reads, c.further_reads);
    for (const FoundSymbol& s : symbols.full_size)
        EXPECT_TRUE(s.outline.empty()) << "a reading keeps texts, not outlines";
}

INSTANTIATE_TEST_SUITE_P(Cases, OneTextPerSymbol, testing::ValuesIn(tally_cases()),
                         [](const auto& info) { return test::case_name(info.param.name); });

// The true and a thin-bar text read at one place of a made photo: the
// further read of that place (ZBar on the photo round it) gives the true
// one only.
TEST(OneTextPerSymbolOnAPhoto, theTextThePlaceReadAgainGivesStands) {
    const Photo photo =
        scene({{.data = "036000291452", .symbology = BARCODE_UPCA, .module = 3}}, 2, 900, 600);
    const std::vector<FoundSymbol> read = read_symbols(photo.image()).value();
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].data, kTrue);
    ASSERT_FALSE(read[0].outline.empty());
    TextTally tally(read);
    tally.note(read_at(kThinBars, read[0].outline), true, 1);
    Outline asked;
    const PhotoSymbols symbols = std::move(tally).settle(true, [&](const PlaceBox& place) {
        asked = corners(place.left, place.top, place.right, place.bottom);
        return read_symbols(photo.image()).value();
    });
    EXPECT_EQ(written(symbols), Texts{kTrue});
    EXPECT_TRUE(symbols.disagreements.empty());
    EXPECT_TRUE(same_place(asked, read[0].outline)) << "the place asked for is the label's";
}

// The hard set's cause: an EAN-13 whose add-on the photo's edge cuts off.
// The reader writes the EAN-13 text alone; an interleaved 2 of 5 read over
// its bars and the cut add-on is dropped.
TEST(OneTextPerSymbolOnAPhoto, interleaved2of5OverAnEanWithItsAddOnCutOffIsDropped) {
    const Photo photo =
        scene({{.data = "400638133393+12345", .symbology = BARCODE_EANX, .module = 3, .x = 0.78}},
              2, 900, 600);
    MultiPassReader reader;
    const PhotoSymbols symbols = reader.read(photo.image()).value();
    EXPECT_EQ(written(symbols), Texts{"4006381333931"});
    EXPECT_TRUE(symbols.disagreements.empty());

    const std::vector<FoundSymbol> read = read_symbols(photo.image()).value();
    ASSERT_EQ(read.size(), 1u);
    const PlaceBox ean = box_of(read[0].outline);
    TextTally tally(read);
    tally.note(
        read_at("40063813", corners(ean.left + ean.width() / 2, ean.top, 900, ean.bottom), 25),
        false, 1);
    const PhotoSymbols settled = std::move(tally).settle(true);
    EXPECT_EQ(written(settled), Texts{"4006381333931"});
    EXPECT_TRUE(settled.disagreements.empty());
}

// Asset labels: two EAN-13 side by side, and a serial stacked over a part
// number a few pixels apart; every text stands, no label disagrees.
TEST(OneTextPerSymbolOnAPhoto, labelsSideBySideAndStackedCloseAllStand) {
    const Photo photo =
        scene({{.data = "400638133393", .symbology = BARCODE_EANX, .x = 0.3, .y = 0.3},
               {.data = "036000291452", .symbology = BARCODE_UPCA, .x = 0.7, .y = 0.3},
               {.data = "SN-48213377", .module = 2, .x = 0.5, .y = 0.66},
               {.data = "PN-7710-22", .module = 2, .x = 0.5, .y = 0.76}},
              3, 1000, 800);
    MultiPassReader reader;
    const PhotoSymbols symbols = reader.read(photo.image()).value();
    Texts texts = written(symbols);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (Texts{kTrue, "4006381333931", "PN-7710-22", "SN-48213377"}));
    EXPECT_TRUE(symbols.disagreements.empty());
}

} // namespace
} // namespace plotwell
