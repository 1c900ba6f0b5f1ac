// Writes small valid photos of every format the photo decoder reads, as the
// seed corpus of the photo fuzz target: PNG, BMP, TIFF and WebP through Qt,
// JPEG through libjpeg-turbo (grey, colour, progressive, CMYK), GIF by hand
// (Qt reads GIF but cannot write it). HEIC seeds are made from
// heic_source.png by fuzz/build.sh with heif-enc. Beside the folder, in
// barcode_passes/, raw grey symbols for the barcode passes target (two bytes
// of width, then the pixels).
//
// Usage: seed_images OUTPUT_FOLDER

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <turbojpeg.h>

#include "grey_gif.h"

#ifdef SEED_IMAGES_HAVE_ZINT
#include <zint.h>
#endif

namespace {

// Set once in main before the first save. The raw symbols and heic_source.png are written through
// its "..", so the folder itself must exist before they are opened.
QString out_dir;
int written = 0;

// A negative quality leaves the writer's default in place. A write error ends the program with
// status 1, so a run never goes on with a photo missing.
void save(const QImage& image, const char* name, const char* format, int quality = -1) {
    QImageWriter writer(out_dir + "/" + name, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "seed_images: cannot write %s: %s\n", name,
                     qPrintable(writer.errorString()));
        std::exit(1);
    }
    ++written;
}

// A short write counts as a failure just as a failed open does: the count that comes back must
// equal the size asked for.
void save_bytes(const std::vector<unsigned char>& bytes, const char* name) {
    QFile file(out_dir + "/" + name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "seed_images: cannot write %s\n", name);
        std::exit(1);
    }
    ++written;
}

std::vector<unsigned char> gif_bytes(const QImage& image) {
    const std::string gif = plotwell::fixtures::grey_gif(image);
    return {gif.begin(), gif.end()};
}

// A Code 128 barcode reading PW-1001, black on white, with quiet zones.
QImage barcode_image() {
#ifdef SEED_IMAGES_HAVE_ZINT
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128;
    symbol->height = 16;
    // Half scale gives one pixel per module in zint's bitmap; symbol_image relies on the same
    // relation when it multiplies 0.5 by its module size.
    symbol->scale = 0.5f;
    symbol->whitespace_width = 10;
    symbol->show_hrt = 0;
    const unsigned char text[] = "PW-1001";
    // Results below ZINT_ERROR include warnings, for which a symbol is still produced. The 7 is
    // the length of PW-1001 without its terminating zero.
    if (ZBarcode_Encode_and_Buffer(symbol, text, 7, 0) < ZINT_ERROR) {
        QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y) {
            // Qt pads rows to a multiple of four bytes while zint's bitmap is packed at three
            // bytes per pixel, hence a row pointer here and an index times 3 there. Red alone is
            // enough, since black and white have three equal channels.
            uchar* row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                row[x] = symbol->bitmap[(y * image.width() + x) * 3];
        }
        // Frees the bitmap too, so this must come after the copy into the image.
        ZBarcode_Delete(symbol);
        return image;
    }
    ZBarcode_Delete(symbol);
#endif
    // Without zint: stripes of varying width, no readable code.
    QImage image(96, 20, QImage::Format_Grayscale8);
    // Black where x * x / 7, in whole numbers, is divisible by 3: x = 0 to 2 give 0 (black), x = 3
    // gives 1 and x = 4 gives 2 (white), x = 5 gives 3 (black).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = ((x * x / 7) % 3 == 0) ? 0 : 255;
    return image;
}

// The barcode passes target's input: two bytes of width, then the pixels.
void save_grey_seed(const QImage& image, const QString& name) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Low byte first: a width of 300 is stored as 44, 1. The height is not stored; it follows from
    // the number of pixel bytes divided by the width.
    std::vector<unsigned char> bytes{static_cast<unsigned char>(grey.width() & 0xFF),
                                     static_cast<unsigned char>(grey.width() >> 8)};
    // Takes only the first width bytes of each row. Qt's row padding would otherwise shift every
    // following row against the stored width.
    for (int y = 0; y < grey.height(); ++y)
        bytes.insert(bytes.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    QFile file(out_dir + "/../barcode_passes/" + name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        std::fprintf(stderr, "seed_images: cannot write %s\n", qPrintable(name));
}

// A symbol of `symbology` with `text`, `module` pixels per module, on a white
// margin of four modules.
QImage symbol_image([[maybe_unused]] int symbology, [[maybe_unused]] const char* text,
                    [[maybe_unused]] int module) {
#ifdef SEED_IMAGES_HAVE_ZINT
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->scale = 0.5f * static_cast<float>(module);
    symbol->show_hrt = 0;
    symbol->height = 12;
    QImage image;
    if (ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(text),
                                   static_cast<int>(std::strlen(text)), 0) < ZINT_ERROR) {
        const int margin = 4 * module;
        image = QImage(symbol->bitmap_width + 2 * margin, symbol->bitmap_height + 2 * margin,
                       QImage::Format_Grayscale8);
        // A new QImage has uninitialised pixels and the loop below does not touch the margin, so
        // the margin gets its white here.
        image.fill(255);
        for (int y = 0; y < symbol->bitmap_height; ++y)
            for (int x = 0; x < symbol->bitmap_width; ++x)
                image.scanLine(y + margin)[x + margin] =
                    symbol->bitmap[(y * symbol->bitmap_width + x) * 3];
    }
    // Reached whether or not the encoding succeeded. After a failure the image is still null, and
    // write_grey_seeds skips it.
    ZBarcode_Delete(symbol);
    return image;
#else
    return {};
#endif
}

void write_grey_seeds(const QImage& code) {
    QDir().mkpath(out_dir + "/../barcode_passes");
    save_grey_seed(code, "code128.grey");
#ifdef SEED_IMAGES_HAVE_ZINT
    struct Seed {
        int symbology;
        const char* text;
        int module;
        const char* name;
    };
    // The EAN text holds twelve digits; zint appends the check digit 7, which makes 5901234123457.
    const Seed seeds[] = {
        {BARCODE_EANX, "590123412345", 1, "ean13.grey"},
        {BARCODE_UPCE, "0123456", 2, "upce.grey"},
        {BARCODE_QRCODE, "PW:ASSET:1", 2, "qr.grey"},
        {BARCODE_DATAMATRIX, "SN:PW1001", 2, "datamatrix.grey"},
        {BARCODE_AZTEC, "AZ-1001", 2, "aztec.grey"},
        {BARCODE_PDF417, "ASSET 1001", 1, "pdf417.grey"},
    };
    for (const Seed& seed : seeds) {
        const QImage image = symbol_image(seed.symbology, seed.text, seed.module);
        if (!image.isNull())
            save_grey_seed(image, seed.name);
    }
#endif
}

// Red and green rise from 0 but stay below 255, and alpha starts at 128: at width 8 the last
// column has red 7 * 255 / 8 = 223 and alpha 128 + 111 = 239. Blue climbs by 16 per step and wraps
// to 0 where x + y reaches 16.
QImage gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / width, y * 255 / height, (x + y) * 16 % 256,
                                 128 + x * 127 / width));
    return image.convertToFormat(format);
}

std::vector<unsigned char> jpeg(const QImage& source, int subsampling, int flags,
                                TJPF pixel_format) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> pixels;
    const int channels = pixel_format == TJPF_GRAY ? 1 : (pixel_format == TJPF_CMYK ? 4 : 3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
            if (channels == 1) {
                // The weights add up to 1000, so white stays 255 and a grey pixel keeps its value;
                // pure red gives 255 * 299 / 1000 = 76.
                pixels.push_back(static_cast<unsigned char>((r * 299 + g * 587 + b * 114) / 1000));
            } else if (channels == 3) {
                pixels.insert(pixels.end(), {r, g, b});
            } else {
                // The first three bytes are the complements of the colours and the fourth stays 0:
                // pure red becomes 0, 255, 255, 0.
                pixels.insert(pixels.end(), {static_cast<unsigned char>(255 - r),
                                             static_cast<unsigned char>(255 - g),
                                             static_cast<unsigned char>(255 - b), 0});
            }
        }
    }
    tjhandle handle = tjInitCompress();
    // A null pointer with size 0 makes TurboJPEG allocate the output itself, which is why it is
    // released with tjFree once its bytes are copied.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    if (tjCompress2(handle, pixels.data(), rgb.width(), rgb.width() * channels, rgb.height(),
                    pixel_format, &out, &out_size, subsampling, 90, flags) != 0) {
        std::fprintf(stderr, "seed_images: JPEG: %s\n", tjGetErrorStr2(handle));
        std::exit(1);
    }
    std::vector<unsigned char> bytes(out, out + out_size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_images OUTPUT_FOLDER\n");
        return 2;
    }
    out_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_dir);

    const QImage code = barcode_image();
    const QImage small = gradient(8, 6, QImage::Format_RGB32);

    // The PNG seeds differ in pixel layout on purpose: plain colour, alpha, palette, one bit per
    // pixel and 16 bits per channel each reach the decoder in another form.
    save(code, "barcode.png", "png");
    save(small, "rgb.png", "png");
    save(gradient(7, 5, QImage::Format_ARGB32), "rgba.png", "png");
    save(small.convertToFormat(QImage::Format_Indexed8), "indexed.png", "png");
    save(code.convertToFormat(QImage::Format_Mono), "mono.png", "png");
    save(gradient(6, 4, QImage::Format_Grayscale16), "grey16.png", "png");
    save(gradient(5, 4, QImage::Format_RGBA64), "rgba64.png", "png");

    save(code.convertToFormat(QImage::Format_Indexed8), "barcode.bmp", "bmp");
    save(small, "rgb.bmp", "bmp");
    save(code.convertToFormat(QImage::Format_Mono), "mono.bmp", "bmp");

    save_bytes(gif_bytes(code), "barcode.gif");
    save_bytes(gif_bytes(small), "small.gif");

    save(code, "barcode.tiff", "tiff");
    save(small, "rgb.tiff", "tiff");
    save(code.convertToFormat(QImage::Format_Mono), "mono.tiff", "tiff");

    // Qt's WebP writer is lossless at quality 100 and lossy below it, so these two seeds cover
    // both codings.
    save(code, "barcode.webp", "webp", 100);
    save(gradient(16, 16, QImage::Format_RGB32), "lossy.webp", "webp", 40);

    save_bytes(jpeg(code, TJSAMP_GRAY, 0, TJPF_GRAY), "barcode.jpg");
    // With 4:2:0 a JPEG coding unit covers 16 by 16 pixels, with 4:4:4 only 8 by 8, so the
    // gradient pictures here are whole numbers of units.
    save_bytes(jpeg(gradient(16, 16, QImage::Format_RGB32), TJSAMP_420, 0, TJPF_RGB), "rgb.jpg");
    save_bytes(
        jpeg(gradient(16, 8, QImage::Format_RGB32), TJSAMP_444, TJFLAG_PROGRESSIVE, TJPF_RGB),
        "progressive.jpg");
    save_bytes(jpeg(gradient(8, 8, QImage::Format_RGB32), TJSAMP_444, 0, TJPF_CMYK), "cmyk.jpg");

    // Raw grey seeds of the barcode passes target, beside the photo seeds.
    write_grey_seeds(code);

    // heif-enc wants even sizes; the scan of a HEIC photo sees this barcode.
    QImage heic_source = code.convertToFormat(QImage::Format_RGB32);
    // Clearing the lowest bit rounds down to an even number: 97 becomes 96, and the odd last
    // column or row is cut off.
    heic_source = heic_source.copy(0, 0, heic_source.width() & ~1, heic_source.height() & ~1);
    heic_source.save(out_dir + "/../heic_source.png", "png");

    // The count covers what save and save_bytes wrote, not the raw grey symbols or
    // heic_source.png.
    std::printf("seed_images: %d photos in %s\n", written, qPrintable(out_dir));
    return 0;
}
