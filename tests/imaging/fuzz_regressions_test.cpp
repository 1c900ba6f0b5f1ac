// Inputs found by fuzzing the photo decoder, kept as regressions. Each one
// also lies in fuzz/regressions/photo_decoder/.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "imaging/photo_decoder.h"

namespace plotwell {
namespace {

std::filesystem::path write_file(const QTemporaryDir& dir, const char* name,
                                 const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An MNG signature followed by nothing that makes an image: Qt's MNG reader
// reports success and hands back a null image. The decoder must call that a
// failure, so the scan prints its error line instead of an empty result.
TEST(PhotoDecoderFuzzRegressions, mngWithoutImage_isReadError) {
    const std::string bytes("\x8aMNG\r\n\x1a\n\0\0\0\0\0\0\0\0\0\x82@`", 20);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PhotoDecoder decoder;
    const DecodeStatus status = decoder.decode(write_file(dir, "IMG_1.png", bytes));
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.error().empty());
}

// The headers of an 8-bit BMP of the given size, without palette or pixels.
std::string bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t compression = 0) {
    std::string bytes;
    auto u16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    bytes += "BM";
    u32(14 + 40 + 1024 + width * height); // file size as claimed
    u32(0);
    u32(14 + 40 + 1024); // pixel data offset
    u32(40);
    u32(width);
    u32(height);
    u16(1); // planes
    u16(8); // bits per pixel
    u32(compression);
    for (int i = 0; i < 5; ++i)
        u32(0);
    return bytes;
}

std::string image_bytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// A few header bytes can claim an image far wider than any photo. ZBar's time
// grows with the square of the width on dark areas (the fuzzer's 65-byte BMP
// of 65657 x 9 pixels took seconds, 100000000 x 1 would take months), so a
// side longer than 65535 pixels is refused before any pixel is read.
TEST(PhotoDecoderFuzzRegressions, sideAbove65535_isRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PhotoDecoder decoder;
    const struct {
        std::uint32_t width, height;
    } cases[] = {{65657, 9}, {65536, 1}, {1, 65536}, {100'000'000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const DecodeStatus status =
            decoder.decode(write_file(dir, "wide.bmp", bmp_header(c.width, c.height)));
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find("exceeds the limit of 65535 pixels per side"),
                  std::string::npos)
            << status.error();
    }

    QImage widest(65535, 1, QImage::Format_Grayscale8);
    widest.fill(255);
    ASSERT_TRUE(decoder.decode(write_file(dir, "widest.png", image_bytes(widest, "png"))).ok());
    EXPECT_EQ(decoder.image().width, 65535);
}

// The claimed size is checked before any pixel is read, for a top-down BMP
// (negative height) as for any other, and the refusal names the size. Run
// length data that ends at once makes Qt's read fail, so a check made only
// after reading would never be reached.
TEST(PhotoDecoderFuzzRegressions, claimedSizeOfTopDownBmp_isRefusedBeforeReading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PhotoDecoder decoder;
    for (const std::int32_t height : {10001, -10001}) {
        SCOPED_TRACE(height);
        const std::string bmp = bmp_header(20000, static_cast<std::uint32_t>(height), 1);
        const DecodeStatus status = decoder.decode(write_file(dir, "big.bmp", bmp));
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find("(20000x10001 pixels) exceeds the limit of 200000000 pixels"),
                  std::string::npos)
            << status.error();
    }
}

// A JPEG of tables only (a comment, two stray bytes, the end marker): the
// header call succeeds without a size, and the stray bytes' warning made the
// decode call's failure look like a warning too. With the buffers of an
// earlier photo at hand, that passed as a successful read of a 0 x 0 image.
TEST(PhotoDecoderFuzzRegressions, jpegWithoutFrameAfterAPhoto_isReadError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo(64, 48, QImage::Format_Grayscale8);
    photo.fill(128);
    PhotoDecoder decoder;
    ASSERT_TRUE(decoder.decode(write_file(dir, "IMG_1.jpg", image_bytes(photo, "jpg"))).ok());

    const std::string tables_only("\xff\xd8\xff\xfe\x00\x02\x00\x00\xff\xd9", 10);
    const DecodeStatus status = decoder.decode(write_file(dir, "IMG_2.jpg", tables_only));
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.error().empty());
}

std::string progressive_jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes.toStdString();
}

// A warning (stray bytes before the second scan) and then a fatal error (that
// scan names a Huffman table that was never defined), both while the scans
// are read, before any row comes out. The warning made the fatal error look
// like one more warning, and the buffer still holding the last photo passed
// as this one's pixels.
TEST(PhotoDecoderFuzzRegressions, jpegFatalErrorAfterWarning_isReadError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo(64, 48, QImage::Format_Grayscale8);
    photo.fill(0);
    const std::string good = progressive_jpeg(photo);
    PhotoDecoder decoder;
    ASSERT_TRUE(decoder.decode(write_file(dir, "IMG_1.jpg", good)).ok());

    const std::size_t second_scan = good.find("\xff\xda", good.find("\xff\xda") + 2);
    ASSERT_NE(second_scan, std::string::npos);
    const std::string stray("\x00\x00", 2); // "2 extraneous bytes before marker 0xda"
    std::string bad = good;
    bad[second_scan + 6] = '\x33'; // the component's tables: DC 3, AC 3
    bad.insert(second_scan, stray);
    const DecodeStatus status = decoder.decode(write_file(dir, "IMG_2.jpg", bad));
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error().find("Huffman table"), std::string::npos) << status.error();

    // The warning alone still decodes, as does one before the first scan.
    for (const std::size_t at : {second_scan, good.find("\xff\xda")}) {
        std::string warned = good;
        warned.insert(at, stray);
        const DecodeStatus warning_only = decoder.decode(write_file(dir, "IMG_3.jpg", warned));
        EXPECT_TRUE(warning_only.ok()) << warning_only.error();
    }
}

// A JPEG cut short is a read error, but one that lacks only its end marker
// holds every row and reads.
TEST(PhotoDecoderFuzzRegressions, jpegCutShort_isReadErrorUnlessOnlyTheEndMarkerIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.scanLine(y)[x] = static_cast<uchar>((x * 4) ^ (y * 5));
    const std::string good = image_bytes(photo, "jpg");
    PhotoDecoder decoder;
    const DecodeStatus cut =
        decoder.decode(write_file(dir, "IMG_1.jpg", good.substr(0, good.size() / 2)));
    EXPECT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("Premature end"), std::string::npos) << cut.error();

    ASSERT_EQ(good.substr(good.size() - 2), std::string("\xff\xd9"));
    const DecodeStatus no_end =
        decoder.decode(write_file(dir, "IMG_2.jpg", good.substr(0, good.size() - 2)));
    EXPECT_TRUE(no_end.ok()) << no_end.error();
}

// A BMP cut short reads as a success (Qt keeps what it read), and the decoder
// hands the reader the pixels of the last photo to reuse. The part the file
// lacks must not show the last photo: its barcodes would be listed again.
TEST(PhotoDecoderFuzzRegressions, truncatedBmpAfterAPhoto_doesNotShowThatPhoto) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage white(64, 48, QImage::Format_Grayscale8);
    white.fill(255);
    const std::string bmp = image_bytes(white, "bmp");
    PhotoDecoder decoder;
    ASSERT_TRUE(decoder.decode(write_file(dir, "IMG_1.bmp", bmp)).ok());

    const std::string cut = bmp.substr(0, bmp.size() - 64 * 40); // 8 of 48 rows left
    const DecodeStatus status = decoder.decode(write_file(dir, "IMG_2.bmp", cut));
    if (!status.ok())
        return; // refusing the file is as good
    const GreyImage& image = decoder.image();
    ASSERT_EQ(image.width * image.height, 64 * 48);
    int white_pixels = 0;
    for (int i = 0; i < 64 * 48; ++i)
        white_pixels += image.pixels[i] == 255;
    EXPECT_LE(white_pixels, 64 * 8);
}

// The fuzz inputs kept next to the fuzz targets.
std::string regression_input(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(FUZZ_REGRESSIONS_DIR) / "photo_decoder" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 588-byte HEIC whose primary image is a 120 x 16 grid of one tile that
// claims 28009 x 26161 pixels: libheif allocated and cleared the whole tile
// (about 1 GB, ten seconds) before the decoder failed. Any image libheif
// decodes now stays within kMaxPhotoPixels, and the refusal is one line.
TEST(PhotoDecoderFuzzRegressions, heicTileAboveThePixelLimit_isRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PhotoDecoder decoder;
    const DecodeStatus status =
        decoder.decode(write_file(dir, "IMG_1.heic", regression_input("heic_tile_28009x26161")));
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error().find("28009x26161"), std::string::npos) << status.error();
    EXPECT_EQ(status.error().find('\n'), std::string::npos) << status.error();
}

} // namespace
} // namespace plotwell
