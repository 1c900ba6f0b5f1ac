#include "photos/zxing_reader.h"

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

// Matrix formats only. Debian 12's zxing-cpp 1.4.0 is built with its
// assertions on: asked for linear formats too, it aborts the whole process
// in Result::operator== (lineCount() == 1) while it merges results of linear
// codes, and its down-scaling leads there as well. ZBar reads the linear
// formats and QR; this reader never gets them.
ZXing::BarcodeFormats matrix_formats() {
    ZXing::BarcodeFormats formats = ZXing::BarcodeFormat::DataMatrix;
    formats |= ZXing::BarcodeFormat::PDF417;
    formats |= ZXing::BarcodeFormat::Aztec;
    formats |= ZXing::BarcodeFormat::MicroQRCode;
    formats |= ZXing::BarcodeFormat::MaxiCode;
    return formats;
}

const ZXing::DecodeHints& matrix_hints() {
    static const ZXing::DecodeHints hints = ZXing::DecodeHints()
                                                .setFormats(matrix_formats())
                                                .setTryHarder(true)
                                                .setTryRotate(true)
                                                .setTryDownscale(false);
    return hints;
}

} // namespace

std::vector<std::string> matrix_reader_formats() {
    std::vector<std::string> names;
    for (const ZXing::BarcodeFormat format : matrix_hints().formats())
        names.emplace_back(ZXing::ToString(format));
    return names;
}

std::vector<FoundSymbol> read_matrix_codes(const GreyImage& image, int row_stride) {
    std::vector<FoundSymbol> found;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0)
        return found;
    try {
        const ZXing::ImageView view(image.pixels, image.width, image.height,
                                    ZXing::ImageFormat::Lum,
                                    row_stride > 0 ? row_stride : image.width);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, matrix_hints()))
            if (result.isValid())
                found.push_back({0, result.text(), ZXing::ToString(result.format())});
    } catch (const std::exception&) {
        // A reader failure reads as no code: the ZBar passes' codes stand.
        found.clear();
    }
    return found;
}

} // namespace plotwell
