/*
 * Reads barcodes from a grey image with zxing-cpp and hands them back as plain FoundSymbol lists.
 * An image passes usable, is wrapped by view_of, decoded with hints that were built once, and each
 * valid result is turned into a FoundSymbol by symbol_of. Matrix and linear formats go through
 * separate calls with separate hints. The format lists given to callers are taken from those same
 * hints, so they match what is looked for. The hint tables are the only shared state and stay
 * unchanged once built.
 */
#include "barcodes/zxing_reader.h"

#include <array>
#include <exception>

// zxing-cpp 1.4's Result::text() gives UTF-8 only with this set (UTF-16
// otherwise).
#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

namespace plotwell {

namespace {

ZXing::BarcodeFormats matrix_formats(const MatrixReading& reading) {
    ZXing::BarcodeFormats formats = ZXing::BarcodeFormat::DataMatrix;
    formats |= ZXing::BarcodeFormat::PDF417;
    formats |= ZXing::BarcodeFormat::Aztec;
    if (reading.micro_qr)
        formats |= ZXing::BarcodeFormat::MicroQRCode;
    formats |= ZXing::BarcodeFormat::MaxiCode;
    if (reading.qr_code)
        formats |= ZXing::BarcodeFormat::QRCode;
    return formats;
}

// Never isPure: with PDF417 it corrupts the heap on some photos.
ZXing::DecodeHints matrix_hints(const MatrixReading& reading) {
    return ZXing::DecodeHints()
        .setFormats(matrix_formats(reading))
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(reading.downscale)
        .setBinarizer(reading.fixed_threshold ? ZXing::Binarizer::FixedThreshold
                                              : ZXing::Binarizer::LocalAverage);
}

// Hints for all 16 combinations of the four switches are built at the first call, which a
// function-local static does once even with several threads; later calls only index the table.
const ZXing::DecodeHints& cached_matrix_hints(const MatrixReading& reading) {
    static const auto hints = [] {
        std::array<ZXing::DecodeHints, 16> all;
        // The bits stand for 1 qr_code, 2 downscale, 4 micro_qr and 8 fixed_threshold, passed in
        // the order of MatrixReading's fields. A moved or added field must change this list and
        // the index below together, or a reading gets another one's hints.
        for (int i = 0; i < 16; ++i)
            all[static_cast<std::size_t>(i)] =
                matrix_hints({(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, (i & 8) != 0});
        return all;
    }();
    // The default reading has the first three switches on and takes entry 1 + 2 + 4 = 7; with
    // fixed_threshold as well it takes entry 15.
    return hints[(reading.qr_code ? 1 : 0) + (reading.downscale ? 2 : 0) +
                 (reading.micro_qr ? 4 : 0) + (reading.fixed_threshold ? 8 : 0)];
}

// Every linear format but DataBar and DataBar Expanded: those can abort even
// in a one-code call.
const ZXing::DecodeHints& linear_hints() {
    static const ZXing::DecodeHints hints = [] {
        ZXing::BarcodeFormats formats = ZXing::BarcodeFormat::Codabar;
        for (const ZXing::BarcodeFormat format :
             {ZXing::BarcodeFormat::Code39, ZXing::BarcodeFormat::Code93,
              ZXing::BarcodeFormat::Code128, ZXing::BarcodeFormat::EAN8,
              ZXing::BarcodeFormat::EAN13, ZXing::BarcodeFormat::ITF, ZXing::BarcodeFormat::UPCA,
              ZXing::BarcodeFormat::UPCE})
            formats |= format;
        return ZXing::DecodeHints()
            .setFormats(formats)
            .setTryHarder(true)
            .setTryRotate(true)
            .setTryDownscale(true)
            .setMaxNumberOfSymbols(1)
            .setReturnCodabarStartEnd(true); // as ZBar writes Codabar
    }();
    return hints;
}

std::vector<std::string> names_of(ZXing::BarcodeFormats formats) {
    std::vector<std::string> names;
    for (const ZXing::BarcodeFormat format : formats)
        names.emplace_back(ZXing::ToString(format));
    return names;
}

bool usable(const GreyImage& image) {
    return image.pixels != nullptr && image.width > 0 && image.height > 0;
}

// A stride of zero or less means packed rows, so an image 640 pixels wide then steps 640 bytes.
// The view only points at the pixels, which must stay valid during the read.
ZXing::ImageView view_of(const GreyImage& image, int row_stride) {
    return ZXing::ImageView(image.pixels, image.width, image.height, ZXing::ImageFormat::Lum,
                            row_stride > 0 ? row_stride : image.width);
}

FoundSymbol symbol_of(const ZXing::Result& result) {
    std::vector<PointF> outline;
    for (const ZXing::PointI& corner : result.position())
        outline.push_back({static_cast<double>(corner.x), static_cast<double>(corner.y)});
    return {0, result.text(), ZXing::ToString(result.format()), std::move(outline)};
}

} // namespace

std::vector<std::string> matrix_reader_formats(const MatrixReading& reading) {
    return names_of(cached_matrix_hints(reading).formats());
}

std::vector<std::string> linear_reader_formats() {
    return names_of(linear_hints().formats());
}

std::vector<FoundSymbol> read_matrix_codes(const GreyImage& image, int row_stride,
                                           const MatrixReading& reading) {
    // An exception midway clears this list, so a caller gets the whole result or nothing.
    std::vector<FoundSymbol> found;
    if (!usable(image))
        return found;
    try {
        for (const ZXing::Result& result :
             ZXing::ReadBarcodes(view_of(image, row_stride), cached_matrix_hints(reading)))
            if (result.isValid())
                found.push_back(symbol_of(result));
    } catch (const std::exception&) {
        // A reader failure reads as no code: the ZBar passes' codes stand.
        found.clear();
    }
    return found;
}

std::vector<FoundSymbol> read_linear_code(const GreyImage& image, int row_stride) {
    std::vector<FoundSymbol> found;
    if (!usable(image))
        return found;
    try {
        // The singular call: ReadBarcodes would compare the codes it finds
        // and abort on a linear code found twice.
        const ZXing::Result result = ZXing::ReadBarcode(view_of(image, row_stride), linear_hints());
        // ReadBarcode returns a result even when it finds no code; that one is not valid, and the
        // list stays empty.
        if (result.isValid())
            found.push_back(symbol_of(result));
    } catch (const std::exception&) {
        found.clear();
    }
    return found;
}

} // namespace plotwell
