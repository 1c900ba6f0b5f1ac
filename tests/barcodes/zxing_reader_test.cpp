// zxing-cpp beside ZBar: the call forms that never abort, one text form for
// both readers, the EAN/UPC cross-check, and PDF417 on a desk photo.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <zbar.h>
#include <zint.h>

#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/symbol_forms.h"
#include "barcodes/text_rules.h"
#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"
#include "label_scene.h"

namespace plotwell {
namespace {

using test::Label;
using test::Photo;
using test::scene;

using Texts = std::vector<std::string>;

Texts written_texts(const PhotoSymbols& symbols) {
    Texts texts;
    for (std::size_t i = 0; i < symbols.full_size.size(); ++i)
        if (std::find(symbols.overruled.begin(), symbols.overruled.end(), i) ==
            symbols.overruled.end())
            texts.push_back(symbols.full_size[i].data);
    for (const FoundSymbol& s : symbols.added)
        texts.push_back(s.data);
    return texts;
}

// Debian 12's zxing-cpp 1.4.0 keeps its assertions: ReadBarcodes aborts the
// process when one call finds the same linear code twice (two identical
// labels, two layers of the down-scale pyramid that any image with a short
// side over 500 pixels gets) and on DataBar pairs from different rows. So
// linear codes go through ReadBarcode, DataBar left out. A death here takes
// the whole test binary down, which is the failure this test shows.
TEST(ZxingCallForms, linearReaderLeavesDataBarOut) {
    Texts formats = linear_reader_formats();
    std::sort(formats.begin(), formats.end());
    EXPECT_EQ(formats, (Texts{"Codabar", "Code128", "Code39", "Code93", "EAN-13", "EAN-8", "ITF",
                              "UPC-A", "UPC-E"}));
}

TEST(ZxingCallForms, twoIdenticalLabelsAndALargePhotoDoNotAbort) {
    struct Case {
        const char* name;
        Photo photo;
    };
    const Case cases[] = {
        {"two identical EAN-13 labels side by side",
         scene({{"4006381333931", BARCODE_EANX, 3, 0, 0.3, 0.5},
                {"4006381333931", BARCODE_EANX, 3, 0, 0.7, 0.5}},
               2, 1400, 800)},
        {"a 3000 pixel photo with linear labels and a QR code",
         scene({{"4006381333931", BARCODE_EANX, 4, 0, 0.25, 0.3},
                {"4006381333931", BARCODE_EANX, 4, 5, 0.75, 0.3},
                {"SN-4471", BARCODE_CODE128, 4, 0, 0.25, 0.75},
                {"PW:ASSET:1", BARCODE_QRCODE, 8, 0, 0.75, 0.75}},
               3, 3000, 2250)},
    };
    for (const Case& c : cases) {
        const Texts linear = [&] {
            Texts t;
            for (const FoundSymbol& s : read_linear_code(c.photo.image()))
                t.push_back(in_zbar_form(s).data);
            return t;
        }();
        ASSERT_EQ(linear.size(), 1u) << c.name;
        read_matrix_codes(c.photo.image());
        MultiPassReader reader;
        const Texts all = written_texts(reader.read(c.photo.image()).value());
        EXPECT_NE(std::find(all.begin(), all.end(), "4006381333931"), all.end()) << c.name;
    }
}

// Both readers on one label give the same text and name once zxing-cpp's
// symbol is in ZBar's form.
TEST(SymbolForms, labelsOfSharedFormatsReadAlikeByBothReaders) {
    struct Case {
        const char* name;
        Label label;
        const char* zxing_text;
        const char* text;
    };
    const Case cases[] = {
        {"UPC-A", {"01234567890", BARCODE_UPCA, 3, 0}, "012345678905", "0012345678905"},
        {"UPC-E", {"0123456", BARCODE_UPCE, 3, 0}, "01234565", "0012345000065"},
        {"Codabar with its start and stop",
         {"A40156B", BARCODE_CODABAR, 3, 0},
         "A40156B",
         "A40156B"},
    };
    for (const Case& c : cases) {
        const Photo photo = scene({c.label}, 1, 800, 600);
        const auto zbar = read_symbols(photo.image()).value();
        ASSERT_EQ(zbar.size(), 1u) << c.name;
        const auto zxing = read_linear_code(photo.image());
        ASSERT_EQ(zxing.size(), 1u) << c.name;
        EXPECT_EQ(zxing[0].data, c.zxing_text) << c.name;
        const FoundSymbol same = in_zbar_form(zxing[0]);
        EXPECT_EQ(zbar[0].data, c.text) << c.name;
        EXPECT_EQ(same.data, zbar[0].data) << c.name;
        EXPECT_EQ(same.symbology, zbar[0].symbology) << c.name;
        EXPECT_EQ(same.type, zbar[0].type) << c.name;
    }
}

// DataBar is not read by zxing-cpp here (it can abort), but a DataBar text
// from it still takes ZBar's form: ZBar writes the "01" that zxing-cpp leaves
// out. The names of shared formats become ZBar's; others stay zxing-cpp's.
TEST(SymbolForms, textsAndNamesTakeZBarsForm) {
    struct Case {
        const char* name;
        FoundSymbol zxing;
        const char* text;
        const char* symbology;
    };
    const Case cases[] = {
        {"DataBar gets its leading 01",
         {0, "09501101530010", "DataBar"},
         "0109501101530010",
         "DataBar"},
        {"UPC-E with last digit 3", {0, "01234531", "UPC-E"}, "0012300000451", "EAN-13"},
        {"UPC-E with last digit 4", {0, "01234541", "UPC-E"}, "0012340000051", "EAN-13"},
        {"UPC-E with last digit 0", {0, "01234505", "UPC-E"}, "0012000003455", "EAN-13"},
        {"UPC-E of number system 2 left as read", {0, "21234565", "UPC-E"}, "21234565", "EAN-13"},
        {"EAN-13 as read", {0, "4006381333931", "EAN-13"}, "4006381333931", "EAN-13"},
        {"Code 128 renamed", {0, "SN-4471", "Code128"}, "SN-4471", "CODE-128"},
        {"QR Code renamed", {0, "PW:1", "QRCode"}, "PW:1", "QR-Code"},
        {"ITF renamed", {0, "12345678901231", "ITF"}, "12345678901231", "I2/5"},
        {"DataMatrix kept", {0, "SN:DM-1", "DataMatrix"}, "SN:DM-1", "DataMatrix"},
    };
    for (const Case& c : cases) {
        const FoundSymbol s = in_zbar_form(c.zxing);
        EXPECT_EQ(s.data, c.text) << c.name;
        EXPECT_EQ(s.symbology, c.symbology) << c.name;
    }
}

// The conflict rule, case by case: which of one photo's EAN/UPC reads are
// written.
TEST(EanCrossCheck, conflictingReadsAreSettledByAgreementThenPasses) {
    struct Case {
        const char* name;
        std::vector<EanRead> reads;
        std::vector<bool> stands;
    };
    const std::string truth = "4006381333931";
    const std::string left_half = "5901234333931";  // same last six digits
    const std::string two_digits = "4006381339831"; // two digits differ
    const std::string other = "9780201379624";      // nothing in common
    const Case cases[] = {
        {"one read alone stands", {{truth, true, false, 1}}, {true}},
        {"agreement beats more passes",
         {{truth, true, true, 2}, {left_half, true, false, 4}},
         {true, false}},
        {"more passes win when neither has agreement",
         {{truth, true, false, 3}, {two_digits, false, true, 2}},
         {true, false}},
        {"a tie writes neither",
         {{truth, false, true, 2}, {two_digits, true, false, 2}},
         {false, false}},
        {"a ZBar-only read of one pass loses to any conflict",
         {{left_half, true, false, 1}, {truth, false, true, 1}},
         {false, false}},
        {"unrelated codes both stand",
         {{truth, true, false, 1}, {other, false, true, 1}},
         {true, true}},
        {"a three-way conflict keeps only the best",
         {{truth, true, true, 3}, {left_half, true, false, 2}, {two_digits, false, true, 1}},
         {true, false, false}},
        {"EAN-8 never conflicts with EAN-13",
         {{truth, true, false, 1}, {"96385074", false, true, 1}},
         {true, true}},
        // UPC-E's six digits give checksum-valid garbage easily: a lone read
        // beside a label both libraries read is taken for a misread of it.
        {"a zxing-only read of one pass gives way to a code both libraries read",
         {{"0077655000068", true, true, 4}, {"0157000006553", false, true, 1}},
         {true, false}},
        {"a ZBar-only read of one pass gives way to a code both libraries read",
         {{truth, true, true, 2}, {other, true, false, 1}},
         {true, false}},
        {"an unrelated code read in two passes stands beside a confirmed one",
         {{truth, true, true, 3}, {other, false, true, 2}},
         {true, true}},
        {"a lone EAN-8 read stands beside a confirmed EAN-13",
         {{truth, true, true, 3}, {"96385074", false, true, 1}},
         {true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settle_ean_reads(c.reads), c.stands) << c.name;
}

// A Codabar read of part of a symbol (no check digit lets it through) is
// known by its digits lying inside another Codabar text of the photo.
TEST(SymbolForms, codabarFragmentsAreTheReadsInsideALongerCodabarText) {
    struct Case {
        const char* name;
        FoundSymbol part, whole;
        bool fragment;
    };
    const FoundSymbol whole{zbar::ZBAR_CODABAR, "A88254082B", "Codabar"};
    const Case cases[] = {
        {"the first digits", {zbar::ZBAR_CODABAR, "A88254B", "Codabar"}, whole, true},
        {"the last digits", {zbar::ZBAR_CODABAR, "C4082D", "Codabar"}, whole, true},
        {"other digits", {zbar::ZBAR_CODABAR, "A88299B", "Codabar"}, whole, false},
        {"the same text", whole, whole, false},
        {"a longer text", whole, {zbar::ZBAR_CODABAR, "A882B", "Codabar"}, false},
        {"another symbology", {zbar::ZBAR_CODE128, "A88254B", "CODE-128"}, whole, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_codabar_fragment(c.part, c.whole), c.fragment) << c.name;
}

// A desk photo that ZBar passes over: a PDF417 label about 960 pixels wide
// on a noisy 2000x1500 frame, upright and turned by 20 degrees.
TEST(MatrixReader, pdf417OnANoisyDeskPhotoIsRead) {
    for (const double degrees : {0.0, 20.0}) {
        const Label label{
            "ASSET 2024-PW-0099 ROOM 114 DESK 7", BARCODE_PDF417, 5, degrees, 0.5, 0.5};
        const Photo photo = scene({label}, 8, 2000, 1500);
        MultiPassReader reader;
        const PhotoSymbols symbols = reader.read(photo.image()).value();
        EXPECT_EQ(written_texts(symbols), Texts{label.data}) << degrees;
    }
}

// The image blurred in place by a 3 x 3 box, as a lens softens.
GreyImage soften(GreyImage image) {
    std::vector<std::uint8_t> copy(
        image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height);
    auto* out = const_cast<std::uint8_t*>(image.pixels);
    for (int y = 1; y + 1 < image.height; ++y)
        for (int x = 1; x + 1 < image.width; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += copy[static_cast<std::size_t>(y + dy) * image.width + x + dx];
            out[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<std::uint8_t>((sum + 4) / 9);
        }
    return image;
}

// A small label at 2 pixels per module in a small, soft photo (drawn at 4,
// shrunk by half as a camera averages, then blurred): the full-size pass and
// the first pass table miss it; the photo's up-scaled copy reads the Code
// 128 label, and gives the UPC-A label's wrong, checksum-valid digits from
// one reader only, which are not written: the UPC-A label's true digits come
// from its profile down the bars, which both readers give.
TEST(BarcodePasses, smallPhotoIsReadAgainUpScaledWithoutWrongEanDigits) {
    struct Case {
        const char* name;
        Label label;
        Texts written;
    };
    const Case cases[] = {
        {"Code 128", {"SN-4471-AB", BARCODE_CODE128, 4, 0}, {"SN-4471-AB"}},
        {"UPC-A", {"01234567890", BARCODE_UPCA, 4, 0}, {"0012345678905"}},
    };
    for (const Case& c : cases) {
        const Photo drawn = scene({c.label}, 4, 1280, 960);
        ByteBuffer buffer;
        const GreyImage photo = soften(shrink_box(drawn.image(), 2, buffer));
        MultiPassReader first(first_scan_passes(), {false, false});
        EXPECT_EQ(written_texts(first.read(photo).value()), Texts{}) << c.name;
        MultiPassReader reader;
        EXPECT_EQ(written_texts(reader.read(photo).value()), c.written) << c.name;
    }
}

} // namespace
} // namespace plotwell
