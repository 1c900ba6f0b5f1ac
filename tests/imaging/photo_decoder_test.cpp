// The photo decoder's size limits: what a photo may claim before any pixel
// is read, and the words of a refusal; and the memory it asks for before it
// decodes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include <jpeglib.h>

#include "imaging/photo_decoder.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

// A real 16 x 16 grey JPEG.
std::string small_jpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::array<JSAMPLE, 16> row{};
    while (cinfo.next_scanline < cinfo.image_height) {
        row.fill(static_cast<JSAMPLE>(cinfo.next_scanline * 16));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// The small JPEG with a frame header that claims another size: the claim is
// all the decoder can check before it reads pixels.
std::string jpeg_claiming(int width, int height) {
    std::string bytes = small_jpeg();
    const std::size_t sof = bytes.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height & 0xFF);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string big_endian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
           big_endian(crc32(type + data));
}

// A PNG signature and header claiming the size, with an empty data chunk.
std::string png_claiming(int width, int height, int bit_depth, int colour_type) {
    const std::string header =
        big_endian(static_cast<std::uint32_t>(width)) +
        big_endian(static_cast<std::uint32_t>(height)) +
        std::string{static_cast<char>(bit_depth), static_cast<char>(colour_type), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", "") +
           png_chunk("IEND", "");
}

enum class Colour { Grey = 0, Rgb = 2, Rgba = 6 };

struct SizeCase {
    std::string name;
    std::string bytes;
    std::string refusal; // what the error holds when the size is refused; empty: not refused
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class PhotoSizeLimit : public ::testing::TestWithParam<SizeCase> {};

// The data behind these headers is missing or short. A photo whose size is
// allowed is decoded as far as the data goes (a JPEG reads as a damaged but
// whole picture, a PNG fails for want of pixels): either way, nothing about
// its size is refused.
TEST_P(PhotoSizeLimit, isRefusedByItsClaimedSizeOnlyAboveTheLimit) {
    const SizeCase& c = GetParam();
    test::TempDir dir;
    test::write_bytes(dir / "photo", c.bytes);
    PhotoDecoder decoder;
    const DecodeStatus status = decoder.decode(dir / "photo");
    EXPECT_EQ(status.error().find('\n'), std::string::npos) << status.error();
    if (c.refusal.empty()) {
        EXPECT_EQ(status.error().find("Image size"), std::string::npos) << status.error();
    } else {
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find(c.refusal), std::string::npos) << status.error();
    }
}

const SizeCase kSizeCases[] = {
    {"jpeg108MegapixelPhone", jpeg_claiming(12000, 9000), ""},
    {"jpeg200MegapixelCamera", jpeg_claiming(16320, 12240), ""},
    {"jpegJustAbove200Megapixels", jpeg_claiming(14143, 14142),
     "Image size (14143x14142 pixels) exceeds the limit of 200000000 pixels"},
    {"pngGrey192Megabytes", png_claiming(16000, 12000, 8, int(Colour::Grey)), ""},
    {"pngColour244MiB", png_claiming(8000, 8000, 8, int(Colour::Rgb)), ""},
    {"pngColour100Megapixels", png_claiming(10000, 10000, 8, int(Colour::Rgb)),
     "Image size (10000x10000 pixels) needs 382 MiB decoded, more than the limit of 256 MiB"},
    {"png16BitColour36Megapixels", png_claiming(6000, 6000, 16, int(Colour::Rgba)),
     "Image size (6000x6000 pixels) needs 275 MiB decoded"},
    {"pngGreyAbove200Megapixels", png_claiming(20000, 10001, 8, int(Colour::Grey)),
     "Image size (20000x10001 pixels) exceeds the limit of 200000000 pixels"},
};

INSTANTIATE_TEST_SUITE_P(Claims, PhotoSizeLimit, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return info.param.name;
                         });

// A colour PNG reaches the barcode reader as grey, one luma value per pixel.
TEST(PhotoDecoder, colourPngIsReadAsLuma) {
    const std::string rgb = std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9);
    std::string raw = std::string(1, '\0') + rgb; // filter byte, then one row
    // A stored (uncompressed) zlib stream of the row.
    std::string zlib = "\x78\x01";
    zlib += '\x01';
    zlib += static_cast<char>(raw.size() & 0xFF);
    zlib += static_cast<char>(raw.size() >> 8);
    zlib += static_cast<char>(~raw.size() & 0xFF);
    zlib += static_cast<char>((~raw.size() >> 8) & 0xFF);
    zlib += raw;
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    zlib += big_endian((b << 16) | a);
    std::string png = png_claiming(3, 1, 8, int(Colour::Rgb));
    png.insert(png.size() - 12, png_chunk("IDAT", zlib));

    test::TempDir dir;
    test::write_bytes(dir / "rgb.png", png);
    PhotoDecoder decoder;
    const DecodeStatus status = decoder.decode(dir / "rgb.png");
    ASSERT_TRUE(status.ok()) << status.error();
    ASSERT_EQ(decoder.image().width, 3);
    ASSERT_EQ(decoder.image().height, 1);
    const std::uint8_t* grey = decoder.image().pixels;
    EXPECT_EQ(grey[0], grey_of(255, 0, 0));
    EXPECT_EQ(grey[1], grey_of(0, 255, 0));
    EXPECT_EQ(grey[2], grey_of(0, 0, 255));
}

// The small JPEG with `segments` application segments of nearly 64 KiB
// after its start marker, as cameras put EXIF, XMP and colour profiles
// there, and `trailing` bytes after its end marker, as phones append
// previews; the frame header comes after the segments.
std::string jpeg_padded(int segments, std::size_t trailing) {
    const std::string jpeg = small_jpeg();
    std::string padded = jpeg.substr(0, 2);
    for (int k = 0; k < segments; ++k) {
        const std::size_t length = 0xFFFF; // the length counts its own two bytes
        padded += "\xFF\xEF";
        padded += static_cast<char>(length >> 8);
        padded += static_cast<char>(length & 0xFF);
        padded += std::string(length - 2, 'x');
    }
    padded += jpeg.substr(2);
    padded += std::string(trailing, '\0');
    return padded;
}

struct AskCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const AskCase& c, std::ostream* out) {
    *out << c.name;
}

class MemoryAsked : public ::testing::TestWithParam<AskCase> {};

// A JPEG larger than its header is asked for after its first bytes, a JPEG
// whose header lies further in after the whole file: either way once, with
// its pixels and with room for the file itself, and it decodes whole.
TEST_P(MemoryAsked, onceWithThePixelsAndTheFileBeforeDecoding) {
    const AskCase& c = GetParam();
    test::TempDir dir;
    test::write_bytes(dir / "photo.jpg", c.bytes);
    PhotoDecoder decoder;
    int asked = 0;
    std::int64_t asked_pixels = 0;
    std::size_t asked_bytes = 0;
    const DecodeStatus status =
        decoder.decode(dir / "photo.jpg", [&](std::int64_t pixels, std::size_t bytes) {
            ++asked;
            asked_pixels = pixels;
            asked_bytes = bytes;
        });
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(asked_pixels, 16 * 16);
    EXPECT_GE(asked_bytes, c.bytes.size() + 16 * 16);
    ASSERT_EQ(decoder.image().width, 16);
    ASSERT_EQ(decoder.image().height, 16);
    EXPECT_NEAR(decoder.image().pixels[0], 0, 8);
    EXPECT_NEAR(decoder.image().pixels[15 * 16], 240, 8);
}

const AskCase kAskCases[] = {
    {"smallerThanItsHeaderRead", small_jpeg()},
    {"headerFirstThenTwoMegabytesMore", jpeg_padded(2, std::size_t{2} << 20)},
    {"headerBeyondTheFirstMegabyte", jpeg_padded(20, 0)},
};

INSTANTIATE_TEST_SUITE_P(Jpegs, MemoryAsked, ::testing::ValuesIn(kAskCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace plotwell
