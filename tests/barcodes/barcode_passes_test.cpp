// The extra barcode passes: tilted, small and noisy labels that the
// full-size pass misses, the order of what is found, and repeatability.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <QImage>
#include <zint.h>

#include "barcodes/bar_regions.h"
#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/matrix_regions.h"
#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"
#include "label_scene.h"

namespace plotwell {
namespace {

using test::Desk;
using test::Label;
using test::Photo;
using test::scene;

using Texts = std::vector<std::string>;

Texts single_pass(const Photo& photo) {
    return read_barcodes(photo.image()).value();
}

Texts texts_of(const std::vector<FoundSymbol>& symbols) {
    Texts texts;
    for (const FoundSymbol& s : symbols)
        texts.push_back(s.data);
    return texts;
}

// The full-size texts, then the added ones.
Texts texts_of(const PhotoSymbols& symbols) {
    Texts texts = texts_of(symbols.full_size);
    for (const FoundSymbol& s : symbols.added)
        texts.push_back(s.data);
    return texts;
}

Texts all_passes(const Photo& photo) {
    MultiPassReader reader;
    return texts_of(reader.read(photo.image()).value());
}

// A photo whose label only an extra pass reads, and a pass that does not.
struct MissedCase {
    const char* name;
    Label label;
    double noise;
    ScanPass reads;
    std::optional<ScanPass> misses;
};

TEST(BarcodePasses, labelsTheFullSizePassMissesAreReadByTheExtraPasses) {
    const ScanPass half{2, 0}, half_cut{2, 0, true}, third_45{3, 45};
    const MissedCase cases[] = {
        {"Code 128 tilted 30 degrees", {"SN-4471", BARCODE_CODE128, 4, 30}, 0, half_cut, {}},
        {"Code 39 tilted -35 degrees", {"DSK-1234", BARCODE_CODE39, 4, -35}, 0, half_cut, {}},
        {"large Code 128 tilted 40 degrees in noise",
         {"SN-90210", BARCODE_CODE128, 6, 40},
         10,
         third_45,
         {}},
        // Bars two pixels wide: gone once the photo is halved, so only an
        // upright cut-out at full size reads it.
        {"small Code 128 tilted 25 degrees",
         {"AT-93KQ7", BARCODE_CODE128, 2, 25},
         4,
         half_cut,
         ScanPass{2, 22.5}},
        {"QR code in heavy noise", {"PW:ASSET:000417", BARCODE_QRCODE, 12, 0}, 40, half, {}},
    };
    for (const MissedCase& c : cases) {
        const Photo photo = scene({c.label}, c.noise);
        EXPECT_EQ(single_pass(photo), Texts{}) << c.name;
        const Texts all = all_passes(photo);
        EXPECT_EQ(all, Texts{c.label.data}) << c.name;

        MultiPassReader reader;
        reader.start_photo(photo.image());
        EXPECT_EQ(texts_of(reader.read_pass(c.reads)), Texts{c.label.data}) << c.name;
        if (c.misses) {
            EXPECT_EQ(texts_of(reader.read_pass(*c.misses)), Texts{}) << c.name;
        }
    }
}

TEST(BarcodePasses, fullSizeTextsComeFirstAsTheSinglePassGivesThem) {
    // Two upright labels the full-size pass reads, two tilted ones it
    // misses; the tilted ones follow in the order the extra passes find them.
    const Photo photo = scene({{"UP-2", BARCODE_CODE128, 3, 0, 0.3, 0.2},
                               {"UP-1", BARCODE_QRCODE, 6, 0, 0.75, 0.25},
                               {"TILT-A", BARCODE_CODE128, 3, 30, 0.3, 0.7},
                               {"TILT-B", BARCODE_CODE39, 3, -30, 0.75, 0.75}},
                              0, 1400, 1000);
    const Texts single = single_pass(photo);
    ASSERT_EQ(single.size(), 2u);
    const Texts all = all_passes(photo);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(Texts(all.begin(), all.begin() + 2), single);
    EXPECT_EQ(std::set<std::string>(all.begin() + 2, all.end()),
              (std::set<std::string>{"TILT-A", "TILT-B"}));
}

TEST(BarcodePasses, skippingCandidatesThatHoldAReadSymbolLosesNoLabel) {
    // Labels the full-size pass reads beside ones only cut-outs read; one
    // photo whose full-size pass reads everything, one with a busy desk.
    const std::vector<Photo> photos = {
        scene({{"UP-2", BARCODE_CODE128, 3, 0, 0.3, 0.2},
               {"UP-1", BARCODE_QRCODE, 6, 0, 0.75, 0.25},
               {"TILT-A", BARCODE_CODE128, 3, 30, 0.3, 0.7},
               {"TILT-B", BARCODE_CODE39, 3, -30, 0.75, 0.75}},
              0, 1400, 1000),
        scene({{"SN-1", BARCODE_CODE128, 3, 0, 0.5, 0.4},
               {"4006381333931", BARCODE_EANX, 3, 0, 0.5, 0.7}},
              3),
        scene({{"DM:7781", BARCODE_DATAMATRIX, 4, 0, 0.3, 0.5},
               {"SN-77", BARCODE_CODE128, 3, 20, 0.7, 0.5}},
              3, 1000, 800, {.square = 24, .dark = 100, .light = 150}),
    };
    for (const Photo& photo : photos) {
        MultiPassReader skipping(reading_recipe(), {.skip_read_candidates = true});
        MultiPassReader every(reading_recipe(), {.skip_read_candidates = false});
        const Texts all = texts_of(every.read(photo.image()).value());
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(texts_of(skipping.read(photo.image()).value()), all);
    }
}

TEST(BarcodePasses, shortInterleaved2of5FromExtraPassesIsLeftOut) {
    // Noise and the bars of other symbols give false six- and eight-digit
    // interleaved 2 of 5 reads; ITF-14 labels are longer.
    struct Case {
        const char* data;
        bool taken;
    };
    for (const Case c : {Case{"12345678", false}, Case{"12345678901231", true}}) {
        const Photo photo = scene({{c.data, BARCODE_C25INTER, 4, 30}});
        EXPECT_EQ(single_pass(photo), Texts{}) << c.data;
        MultiPassReader reader;
        reader.start_photo(photo.image());
        ASSERT_EQ(texts_of(reader.read_pass({2, 0, true})), Texts{c.data}) << c.data;
        EXPECT_EQ(all_passes(photo), c.taken ? Texts{c.data} : Texts{}) << c.data;
    }
}

TEST(BarcodePasses, resultsDependOnThePhotoOnlyNotOnThreadsOrWhatCameBefore) {
    const std::vector<Photo> photos = {
        scene({{"SN-4471", BARCODE_CODE128, 4, 30}}),
        scene({{"AT-93KQ7", BARCODE_CODE128, 2, 25}}, 4),
        scene({{"PW:ASSET:000417", BARCODE_QRCODE, 12, 0}}, 40),
    };
    std::vector<Texts> alone;
    for (const Photo& photo : photos)
        alone.push_back(all_passes(photo));

    // One reader after another on two threads, in opposite orders; every
    // photo in the same buffer, as the photo decoder leaves them.
    std::vector<Texts> forward(photos.size()), backward(photos.size());
    auto run = [&photos](std::vector<Texts>& out, bool reverse) {
        MultiPassReader reader;
        std::vector<std::uint8_t> buffer;
        for (std::size_t k = 0; k < photos.size(); ++k) {
            const std::size_t i = reverse ? photos.size() - 1 - k : k;
            buffer = photos[i].pixels;
            out[i] =
                texts_of(reader.read({buffer.data(), photos[i].width, photos[i].height}).value());
        }
    };
    std::thread a(run, std::ref(forward), false);
    std::thread b(run, std::ref(backward), true);
    a.join();
    b.join();
    EXPECT_EQ(forward, alone);
    EXPECT_EQ(backward, alone);
    for (std::size_t i = 0; i < photos.size(); ++i)
        EXPECT_FALSE(alone[i].empty()) << i;
}

// The matrix reader gets QR Code besides the formats ZBar lacks; the
// first pass table's reading leaves QR Code to ZBar.
TEST(MatrixReader, looksForTheMatrixFormatsAndQrCode) {
    Texts formats = matrix_reader_formats();
    std::sort(formats.begin(), formats.end());
    EXPECT_EQ(formats,
              (Texts{"Aztec", "DataMatrix", "MaxiCode", "MicroQRCode", "PDF417", "QRCode"}));
    Texts first = matrix_reader_formats({false, false});
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (Texts{"Aztec", "DataMatrix", "MaxiCode", "MicroQRCode", "PDF417"}));
    Texts resampled = matrix_reader_formats({true, true, false});
    std::sort(resampled.begin(), resampled.end());
    EXPECT_EQ(resampled, (Texts{"Aztec", "DataMatrix", "MaxiCode", "PDF417", "QRCode"}));
}

// A blurred label photo (grey, from the cause bench) whose up-scaled,
// contrast-stretched copy made zxing-cpp's Micro QR sampler abort the whole
// process when photos of its size were read again up-scaled. Read with that
// limit raised to its size, it must come back, whatever it finds.
TEST(MatrixReader, resampledCopiesAreReadWithoutMicroQrWhoseSamplerAbortsOnThem) {
    QImage image(QStringLiteral(BARCODE_SAMPLES_DIR "/blurred_label_1600x1200.png"));
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < image.height(); ++y)
        pixels.insert(pixels.end(), image.constScanLine(y), image.constScanLine(y) + image.width());
    ReaderOptions options;
    options.small_photo_side = std::max(image.width(), image.height());
    MultiPassReader reader(extra_scan_passes(), options);
    EXPECT_TRUE(reader.read({pixels.data(), image.width(), image.height()}).has_value());
}

TEST(MatrixReader, leavesLinearCodesToTheLinearReader) {
    const Photo photo = scene({{"SN-4471", BARCODE_CODE128, 3, 0, 0.3, 0.3},
                               {"4006381333931", BARCODE_EANX, 3, 0, 0.3, 0.75},
                               {"DSK-1234", BARCODE_CODE39, 3, 20, 0.7, 0.75}},
                              2, 1400, 1000);
    EXPECT_EQ(texts_of(read_matrix_codes(photo.image())), Texts{});
    EXPECT_TRUE(read_matrix_codes({}).empty());
    EXPECT_TRUE(read_linear_code({}).empty());
}

// A label of each matrix format, straight and tilted: ZBar reads none, the
// extra passes add each with the symbology as zxing-cpp names it.
TEST(MatrixReader, matrixLabelsAreAddedWithTheirSymbology) {
    struct Case {
        const char* name;
        Label label;
        const char* symbology;
    };
    const Case cases[] = {
        {"DataMatrix", {"SN:DM-77120", BARCODE_DATAMATRIX, 6, 0}, "DataMatrix"},
        {"DataMatrix tilted 30 degrees", {"SN:DM-77121", BARCODE_DATAMATRIX, 8, 30}, "DataMatrix"},
        {"PDF417", {"ASSET PDF 4417", BARCODE_PDF417, 3, 0}, "PDF417"},
        {"PDF417 tilted 10 degrees", {"ASSET PDF 4418", BARCODE_PDF417, 3, 10}, "PDF417"},
        {"Aztec tilted 15 degrees", {"AZ-55012", BARCODE_AZTEC, 6, 15}, "Aztec"},
        {"Micro QR", {"MQ12345", BARCODE_MICROQR, 8, 0}, "MicroQRCode"},
    };
    for (const Case& c : cases) {
        const Photo photo = scene({c.label}, 3);
        EXPECT_EQ(single_pass(photo), Texts{}) << c.name;
        MultiPassReader reader;
        const PhotoSymbols symbols = reader.read(photo.image()).value();
        EXPECT_EQ(symbols.full_size.size(), 0u) << c.name;
        ASSERT_EQ(symbols.added.size(), 1u) << c.name;
        EXPECT_EQ(symbols.added[0].data, c.label.data) << c.name;
        EXPECT_EQ(symbols.added[0].symbology, c.symbology) << c.name;
    }
}

// A small matrix label in a large frame: zxing-cpp misses it on the whole
// photo; the square patch around it, cut out, reads.
TEST(MatrixReader, smallLabelInALargeFrameIsReadFromItsCutOut) {
    for (const double degrees : {0.0, 25.0}) {
        const Label label{"SN:DM-31337", BARCODE_DATAMATRIX, 9, degrees, 0.62, 0.4};
        const Photo photo = scene({label}, 4, 2400, 1800);

        ByteBuffer quarter;
        const auto boxes = MatrixRegionFinder().find(shrink_box(photo.image(), 4, quarter), 4,
                                                     photo.width, photo.height);
        ASSERT_FALSE(boxes.empty()) << degrees;
        const MatrixRegion& box = boxes[0];
        EXPECT_LE(box.x, 0.62 * 2400) << degrees;
        EXPECT_GE(box.x + box.width, 0.62 * 2400) << degrees;
        EXPECT_LE(box.y, 0.4 * 1800) << degrees;
        EXPECT_GE(box.y + box.height, 0.4 * 1800) << degrees;
        EXPECT_LT(box.width, 2400 / 3) << degrees;

        MultiPassReader reader;
        reader.start_photo(photo.image());
        const ScanPass squares{4, 0, true, PassReader::Matrix, Candidates::Squares};
        EXPECT_EQ(texts_of(reader.read_pass(squares)), Texts{label.data}) << degrees;
        EXPECT_EQ(texts_of(reader.read(photo.image()).value()), Texts{label.data}) << degrees;
    }
}

// Shrinking and turning, on images small enough to work out by hand.
TEST(GreyTransform, shrinkAveragesWholeBlocksOnly) {
    // 5 x 3; the last column and row fill no 2 x 2 block.
    const std::uint8_t pixels[] = {0,  2,  10, 11, 99, //
                                   1,  2,  20, 20, 99, //
                                   99, 99, 99, 99, 99};
    ByteBuffer out;
    const GreyImage half = shrink_box({pixels, 5, 3}, 2, out);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(half.pixels[0], 1);  // 5 / 4 = 1.25
    EXPECT_EQ(half.pixels[1], 15); // 61 / 4 = 15.25
    const GreyImage third = shrink_box({pixels, 5, 3}, 3, out);
    ASSERT_EQ(third.width, 1);
    EXPECT_EQ(third.pixels[0], 37); // 332 / 9 = 36.9
}

TEST(GreyTransform, turnMovesPixelsCounterClockwiseOnAFittingCanvas) {
    // 3 x 2:  a b c      turned 90 degrees:  c f
    //         d e f                          b e
    //                                        a d
    const std::uint8_t pixels[] = {10, 20, 30, 40, 50, 60};
    ByteBuffer out;
    const GreyImage turned = turn_image({pixels, 3, 2}, 90, out);
    ASSERT_EQ(turned.width, 2);
    ASSERT_EQ(turned.height, 3);
    // Bilinear sampling needs a right and lower neighbour: the source's last
    // row and column come out as mid grey; the rest moves exactly.
    EXPECT_EQ(turned.pixels[1 * 2 + 0], 20); // b
    EXPECT_EQ(turned.pixels[2 * 2 + 0], 10); // a
    const GreyImage diagonal = turn_image({pixels, 3, 2}, 45, out);
    EXPECT_EQ(diagonal.width, 4); // ceil((3 + 2) / sqrt 2)
    EXPECT_EQ(diagonal.height, 4);
}

// Up-scaling keeps the image where it was: output pixel centres map back
// onto the source's, so that a 3x copy's middle pixel of each source pixel
// keeps its level.
TEST(GreyTransform, upscaleKeepsEachSourcePixelAtItsPlace) {
    // 4 x 3, a different level in every pixel.
    const std::uint8_t pixels[] = {10, 40, 70, 100, 130, 160, 190, 220, 20, 50, 80, 110};
    ByteBuffer a, b;
    const GreyImage two = upscale({pixels, 4, 3}, 2, a);
    const GreyImage twice = upscale_2x({pixels, 4, 3}, b);
    ASSERT_EQ(two.width, 8);
    ASSERT_EQ(two.height, 6);
    EXPECT_TRUE(std::equal(two.pixels, two.pixels + 48, twice.pixels));
    const GreyImage three = upscale({pixels, 4, 3}, 3, a);
    ASSERT_EQ(three.width, 12);
    ASSERT_EQ(three.height, 9);
    for (int y = 0; y < 2; ++y) // the last row and column have no neighbour to blend with
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(three.pixels[(3 * y + 1) * 12 + 3 * x + 1], pixels[y * 4 + x])
                << x << "," << y;
}

TEST(BarRegions, slantedLabelsAreFoundWithTheirDirectionUprightOnesAreNot) {
    for (const double degrees : {-40.0, -25.0, 15.0, 35.0}) {
        const Photo photo = scene({{"SN-4471", BARCODE_CODE128, 3, degrees, 0.4, 0.6}}, 4);
        ByteBuffer half;
        const auto regions = SlantedBarFinder().find(shrink_box(photo.image(), 2, half), 2);
        ASSERT_FALSE(regions.empty()) << degrees;
        // Counter-clockwise as seen is a negative angle with y pointing down.
        EXPECT_NEAR(regions[0].degrees, -degrees, 2.0) << degrees;
        EXPECT_NEAR(regions[0].centre.x, 400, 20) << degrees;
        EXPECT_NEAR(regions[0].centre.y, 480, 20) << degrees;
    }
    for (const double degrees : {0.0, 5.0, 90.0}) {
        const Photo photo = scene({{"SN-4471", BARCODE_CODE128, 3, degrees}}, 4);
        ByteBuffer half;
        EXPECT_TRUE(SlantedBarFinder().find(shrink_box(photo.image(), 2, half), 2).empty())
            << degrees;
    }
    const Photo noise = scene({}, 30);
    ByteBuffer half;
    EXPECT_TRUE(SlantedBarFinder().find(shrink_box(noise.image(), 2, half), 2).empty());
}

// The copies made for blurred, faint and curved labels, on images small
// enough to work out by hand.
TEST(GreyTransform, sharpenAcrossBarsSteepensEdgesAcrossAndAveragesAlongTheBars) {
    // A blurred edge from 100 to 200 across the columns; one row with a
    // speck of noise.
    const std::uint8_t ramp[] = {100, 100, 100, 100, 120, 140, 160, 180, 200, 200, 200, 200};
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 5; ++y)
        pixels.insert(pixels.end(), std::begin(ramp), std::end(ramp));
    pixels[2 * 12 + 1] = 150;
    ByteBuffer out;
    const GreyImage sharp = sharpen_across_bars({pixels.data(), 12, 5}, out, 3, 5, 2.0);
    ASSERT_EQ(sharp.width, 12);
    ASSERT_EQ(sharp.height, 5);
    for (int y = 0; y < 5; ++y) {
        const std::uint8_t* row = sharp.pixels + y * 12;
        EXPECT_GE(row[6] - row[5], 30) << "row " << y;
        EXPECT_LT(row[3], 100) << "dark side overshoots, row " << y;
        EXPECT_GT(row[8], 200) << "light side overshoots, row " << y;
    }
    // The speck is spread over the five rows of its column, not sharpened.
    EXPECT_LT(sharp.pixels[2 * 12 + 1], 130);
}

TEST(GreyTransform, unrollCylinderGivesSqueezedBarsTheirWidthBack) {
    // Bars 10 pixels wide on a label that reaches 60 degrees round either
    // side of a cylinder, as a camera sees it: 400 pixels wide, the bars at
    // the sides squeezed.
    const double reach = 60 * std::numbers::pi / 180;
    const double radius = 200 / std::sin(reach);
    const double flat = 2 * radius * reach;
    std::vector<std::uint8_t> pixels;
    for (int x = 0; x < 400; ++x) {
        const double arc = radius * std::asin((x + 0.5 - 200) / radius) + flat / 2;
        pixels.push_back(static_cast<int>(arc / 10) % 2 ? 0 : 255);
    }
    auto runs = [](const std::uint8_t* row, int width) {
        std::vector<int> lengths{1};
        for (int x = 1; x < width; ++x) {
            if ((row[x] < 128) == (row[x - 1] < 128))
                ++lengths.back();
            else
                lengths.push_back(1);
        }
        // The first and last bars are cut by the image's edges.
        return std::vector<int>(lengths.begin() + 1, lengths.end() - 1);
    };
    const std::vector<int> seen = runs(pixels.data(), 400);
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(*std::min_element(seen.begin(), seen.end()), 6) << "squeezed as seen";

    ByteBuffer out;
    const GreyImage unrolled = unroll_cylinder({pixels.data(), 400, 1}, 60, out);
    EXPECT_NEAR(unrolled.width, flat, 1);
    ASSERT_EQ(unrolled.height, 1);
    for (const int length : runs(unrolled.pixels, unrolled.width))
        EXPECT_NEAR(length, 10, 1);
    EXPECT_EQ(unroll_cylinder({pixels.data(), 400, 1}, 90, out).width, 0) << "beyond reach";
}

TEST(GreyTransform, faintPrintGetsTheFullRange) {
    // Paper at 160 with a faint square of ink 18 levels darker in the
    // middle; a white sheet and a black desk along the left and right.
    constexpr int kSide = 128;
    std::vector<std::uint8_t> pixels(kSide * kSide, 160);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t& p = pixels[static_cast<std::size_t>(y * kSide + x)];
            if (x < 8)
                p = 255;
            else if (x >= kSide - 8)
                p = 0;
            else if (x >= 56 && x < 72 && y >= 56 && y < 72)
                p = 142;
        }
    const GreyImage image{pixels.data(), kSide, kSide};
    ByteBuffer out;
    auto at = [](const GreyImage& g, int x, int y) { return int{g.pixels[y * g.width + x]}; };

    const GreyImage whole = stretch_contrast(image, out);
    EXPECT_LT(at(whole, 52, 64) - at(whole, 64, 64), 30) << "the sheet and the desk take the range";
    const GreyImage middle = stretch_contrast_middle(image, out);
    EXPECT_EQ(at(middle, 52, 64) - at(middle, 64, 64), 255);

    const GreyImage boosted = boost_local_contrast(image, out, 16, 4.0);
    EXPECT_GE(at(boosted, 52, 64) - at(boosted, 64, 64), 50);
    EXPECT_NEAR(at(boosted, 40, 10), 128, 2) << "plain paper stays mid grey";
}

// Photos of labels that only the copies made for hard labels read: blurred
// past the readers' edge finders, or printed too faint for their binarisers.
Photo blurred(Photo photo, double sigma) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += kernel.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
    auto pass = [&](int step, int count, int lines, int line_step) {
        std::vector<std::uint8_t> copy = photo.pixels;
        for (int l = 0; l < lines; ++l)
            for (int i = 0; i < count; ++i) {
                double sum = 0;
                for (int k = -reach; k <= reach; ++k)
                    sum += kernel[k + reach] *
                           copy[static_cast<std::size_t>(l * line_step +
                                                         std::clamp(i + k, 0, count - 1) * step)];
                photo.pixels[static_cast<std::size_t>(l * line_step + i * step)] =
                    static_cast<std::uint8_t>(std::lround(sum / total));
            }
    };
    pass(1, photo.width, photo.height, photo.width);
    pass(photo.width, photo.height, photo.width, 1);
    return photo;
}

Photo noisy(Photo photo, double sigma) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, sigma);
    for (std::uint8_t& p : photo.pixels)
        p = static_cast<std::uint8_t>(std::clamp(std::lround(p + noise(rng)), 0L, 255L));
    return photo;
}

Photo faint(Photo photo, double share) {
    for (std::uint8_t& p : photo.pixels)
        p = static_cast<std::uint8_t>(std::lround(200 - (200 - p) * share));
    return photo;
}

// Each case: missed by the passes without the copies for hard labels, read
// with them, and nothing else read.
TEST(BarcodePasses, blurredAndFaintLabelsAreReadFromMadeCopies) {
    struct Case {
        const char* name;
        Photo photo;
        std::string text;
    };
    const Label code128{"SN-G5Q77F0", BARCODE_CODE128, 4, 0};
    const Label qr{"PW:ASSET:993366:NUWE", BARCODE_QRCODE, 6, 0};
    const Label ean{"5243143963633", BARCODE_EANX, 4, 0};
    const Case cases[] = {
        // Sharpened across its bars at its own size (its cut-out is too
        // large to be up-scaled).
        {"Code 128 out of focus over 0.7 modules",
         noisy(blurred(scene({code128}, 0, 1600, 1200), 2.8), 4), code128.data},
        // 13 grey levels between ink and paper: below the binarisers' range
        // until the photo's local contrast is raised.
        {"QR Code printed faint", noisy(faint(scene({qr}, 0, 1600, 1200), 0.05), 5), qr.data},
        // Its narrow bars merged: read from its profile down the bars with
        // the blur undone.
        {"EAN-13 out of focus over 0.8 modules",
         noisy(blurred(scene({ean}, 0, 1600, 1200), 3.2), 4), ean.data},
    };
    for (const Case& c : cases) {
        ReaderOptions without;
        without.large_retries = false;
        MultiPassReader plain(extra_scan_passes(), without);
        const Texts before = texts_of(plain.read(c.photo.image()).value());
        EXPECT_EQ(std::count(before.begin(), before.end(), c.text), 0)
            << c.name << ": the passes read it without the copies";
        MultiPassReader reader;
        EXPECT_EQ(texts_of(reader.read(c.photo.image()).value()), Texts{c.text}) << c.name;
    }
}

// A label whose paper ends a module or two beyond its symbol, on a desk of
// checks: the desk's edges come right up to the symbol. Each is read, and
// nothing else.
TEST(BarcodePasses, labelsWithQuietZonesCutShortOnABusyDeskAreRead) {
    struct Case {
        const char* name;
        Label label;
        Desk desk;
    };
    const Desk checks{7, 60, 120};
    const Case cases[] = {
        {"Code 128, two modules of paper",
         {"SN-8MWYQ46", BARCODE_CODE128, 3, 0, 0.55, 0.5, 2},
         checks},
        {"Codabar, one module of paper",
         {"A50174314B", BARCODE_CODABAR, 3, 0, 0.45, 0.55, 1},
         checks},
        {"Code 128 on larger, lighter checks",
         {"SN-E0JMG24", BARCODE_CODE128, 3, 0, 0.5, 0.5, 1},
         {12, 90, 170}},
        {"DataMatrix, one module of paper",
         {"SN:NKUL5YW3F2", BARCODE_DATAMATRIX, 5, 3, 0.5, 0.6, 1},
         checks},
        {"Aztec, one module of paper", {"AZ-4ALFKUD7", BARCODE_AZTEC, 5, -4, 0.4, 0.45, 1}, checks},
    };
    for (const Case& c : cases) {
        const Photo photo = scene({c.label}, 4, 1600, 1200, c.desk);
        EXPECT_EQ(all_passes(photo), Texts{c.label.data}) << c.name;
    }
}

// Matrix symbols of about two pixels a module, slightly turned and softened
// by a blur as a phone's lens gives it: read from their up-scaled cut-outs.
TEST(BarcodePasses, matrixSymbolsOfTwoPixelsAModuleAreRead) {
    struct Case {
        const char* name;
        Label label;
    };
    const Case cases[] = {
        {"Aztec turned 3 degrees", {"AZ-PZLYMF6X", BARCODE_AZTEC, 5, 3, 0.45, 0.5}},
        {"Aztec turned -2 degrees", {"AZ-ZCRCZAA1", BARCODE_AZTEC, 5, -2, 0.55, 0.4}},
        {"QR Code turned 2 degrees", {"PW:ASSET:329795:RSTL", BARCODE_QRCODE, 5, 2, 0.5, 0.55}},
        {"DataMatrix turned -3 degrees", {"SN:7V7UXSQS9E", BARCODE_DATAMATRIX, 5, -3, 0.4, 0.6}},
    };
    for (const Case& c : cases) {
        // Drawn at 5 pixels a module, then shrunk to 2.4 as a camera's
        // sensor averages.
        const Photo large = scene({c.label}, 0, 3200, 2400);
        const QImage shrunk =
            QImage(large.pixels.data(), large.width, large.height, large.width,
                   QImage::Format_Grayscale8)
                .scaled(1536, 1152, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Photo photo{std::vector<std::uint8_t>(1536 * 1152), 1536, 1152};
        for (int y = 0; y < photo.height; ++y)
            std::copy_n(shrunk.constScanLine(y), photo.width,
                        photo.pixels.begin() + static_cast<std::ptrdiff_t>(y) * photo.width);
        EXPECT_EQ(all_passes(noisy(blurred(photo, 0.6), 4)), Texts{c.label.data}) << c.name;
    }
}

// A PDF417 label wrapped round a bottle or tube (its rows across the axis):
// its sides squeezed, it is read once unrolled, at reaches the reader is not
// told, and nothing else is read.
TEST(BarcodePasses, pdf417RoundABottleIsReadUnrolled) {
    struct Case {
        const char* name;
        Label label;
        double reach_degrees;
    };
    const Case cases[] = {
        {"reaching 55 degrees round", {"ASSET 5523109874", BARCODE_PDF417, 3, 0, 0.45, 0.5}, 55},
        {"reaching 70 degrees round", {"ASSET 7061524493", BARCODE_PDF417, 3, 0, 0.55, 0.45}, 70},
        {"reaching 80 degrees round, 4 pixels a module",
         {"ASSET 8047716630", BARCODE_PDF417, 4, 0, 0.5, 0.55},
         80},
    };
    for (const Case& c : cases) {
        const Photo photo =
            noisy(blurred(scene_round_cylinder(c.label, c.reach_degrees, 1600, 1200), 0.8), 4);
        EXPECT_EQ(all_passes(photo), Texts{c.label.data}) << c.name;
    }
}

} // namespace
} // namespace plotwell
