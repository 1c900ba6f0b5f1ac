#include "imaging/qt_grey.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace plotwell {

namespace {

// The most memory one photo's decoded pixels may take in this reader. Qt
// decodes a whole image at once (colour as 4 bytes per pixel), so a PNG,
// TIFF or WebP above this is refused before any pixel is read: a 389 KB
// 10000 x 10000 PNG would otherwise take 400 MB per decoding thread.
constexpr std::int64_t kMaxDecodedBytes = std::int64_t{256} << 20;

// Qt's own allocation limit, a backstop for readers whose header did not
// tell the size they then decode. Qt counts four bytes per pixel whatever
// the format, so it must let a grey photo of kMaxPhotoPixels through.
constexpr int kAllocationLimitMb = 800;
static_assert(kMaxPhotoPixels * 4 <= std::int64_t{kAllocationLimitMb} << 20);

// The longest side that JPEG, WebP and HEIF allow. A BMP, PNG or TIFF header
// can claim far wider images in a few bytes, and ZBar's time grows with the
// square of the width on dark areas: a 65-byte BMP of 100000000 x 1 pixels
// would hold the scan for months.
constexpr std::int64_t kMaxPhotoSide = 65535;

// Bytes per pixel of an image decoded in `format`; an unknown format counts
// as 32-bit colour, the most common one a reader produces.
std::int64_t bytes_per_pixel(QImage::Format format) {
    if (format == QImage::Format_Invalid)
        return 4;
    return (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
}

std::string size_text(std::int64_t width, std::int64_t height) {
    return "Image size (" + std::to_string(width) + "x" + std::to_string(height) + " pixels)";
}

// Why an image of this size is refused, or nothing.
std::optional<std::string> size_error(std::int64_t width, std::int64_t height,
                                      QImage::Format format) {
    if (width * height > kMaxPhotoPixels)
        return too_many_pixels_text(width, height);
    if (width > kMaxPhotoSide || height > kMaxPhotoSide)
        return size_text(width, height) + " exceeds the limit of " + std::to_string(kMaxPhotoSide) +
               " pixels per side";
    const std::int64_t bytes = width * height * bytes_per_pixel(format);
    if (bytes > kMaxDecodedBytes) {
        const std::int64_t mib = (bytes + (1 << 20) - 1) >> 20;
        return size_text(width, height) + " needs " + std::to_string(mib) +
               " MiB decoded, more than the limit of " + std::to_string(kMaxDecodedBytes >> 20) +
               " MiB for this format";
    }
    return std::nullopt;
}

void rgb_rows_to_grey(const QImage& image, std::uint8_t* out) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            dst[x] = grey_of(qRed(p), qGreen(p), qBlue(p));
        }
    }
}

void grey_rows(const QImage& image, std::uint8_t* out) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        std::copy(row, row + width, out + static_cast<std::size_t>(y) * width);
    }
}

void indexed_rows_to_grey(const QImage& image, std::uint8_t* out) {
    std::uint8_t table[256] = {};
    const QList<QRgb> colors = image.colorTable();
    for (qsizetype i = 0; i < colors.size() && i < 256; ++i)
        table[i] = grey_of(qRed(colors[i]), qGreen(colors[i]), qBlue(colors[i]));
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = table[row[x]];
    }
}

} // namespace

DecodeStatus QtGreyDecoder::decode(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                                   GreyImage& image) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setAllocationLimit(kAllocationLimitMb);
    // A top-down BMP claims a negative height; its size counts the same.
    const QSize claimed = reader.size();
    if (claimed.width() > 0 && claimed.height() != 0) {
        if (auto error = size_error(claimed.width(), std::abs(std::int64_t{claimed.height()}),
                                    reader.imageFormat()))
            return DecodeStatus::failure(std::move(*error));
    }
    // The reader reuses these pixels when the size matches, and a truncated
    // file (BMP) reads as a success that leaves the rest as it was: clear what
    // the last photo left, so that its barcodes cannot come back for this one.
    if (!decoded_.isNull())
        decoded_.fill(0);
    if (!reader.read(&decoded_)) {
        decoded_ = QImage();
        return DecodeStatus::failure(reader.errorString().toStdString());
    }
    // Some readers (MNG) report success for data that holds no image.
    if (decoded_.isNull())
        return DecodeStatus::failure("no image found in the file");
    const std::int64_t pixels = static_cast<std::int64_t>(decoded_.width()) * decoded_.height();
    if (auto error = size_error(decoded_.width(), decoded_.height(), decoded_.format())) {
        decoded_ = QImage();
        return DecodeStatus::failure(std::move(*error));
    }

    switch (decoded_.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale16:
        decoded_.convertTo(QImage::Format_Grayscale8);
        break;
    default: // premultiplied, 16-bit, float and packed formats
        decoded_.convertTo(decoded_.hasAlphaChannel() ? QImage::Format_ARGB32
                                                      : QImage::Format_RGB32);
        break;
    }
    std::uint8_t* out = grey.reserve(static_cast<std::size_t>(pixels));
    if (decoded_.format() == QImage::Format_Grayscale8)
        grey_rows(decoded_, out);
    else if (decoded_.format() == QImage::Format_Indexed8)
        indexed_rows_to_grey(decoded_, out);
    else
        rgb_rows_to_grey(decoded_, out);
    image = {out, decoded_.width(), decoded_.height()};
    return DecodeStatus::success();
}

} // namespace plotwell
