// Makes phone-size test photos: 4032x3024 JPEG, quality 90, each a textured
// scene holding one barcode (Code 128 or QR, alternating) with a known text.
// Usage: bench_script_make_photos FOLDER COUNT [WIDTH HEIGHT]  (smaller photos
// for sites of thousands of photos)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <turbojpeg.h>
#include <zint.h>

namespace {

int W = 4032, H = 3024;

// Draws the code with zint and copies it over the scene at a random place, at least 100 pixels
// from each edge. The bitmap must therefore be at most W - 200 by H - 200, which is 600x400 for
// the smallest photo main accepts. A zint error ends the program.
void paste_barcode(std::vector<unsigned char>& rgb, const std::string& text, bool qr,
                   std::mt19937& rng) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = qr ? BARCODE_QRCODE : BARCODE_CODE128;
    s->scale = qr ? 8.0f : 3.0f;
    s->height = 60;
    s->show_hrt = 0;
    // The blank margin is part of the bitmap, so the scene's dark shapes cannot touch the bars.
    s->whitespace_width = 10;
    s->whitespace_height = 10;
    // Zint's warnings rank below ZINT_ERROR and still leave a bitmap to paste.
    if (ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()), 0) >= ZINT_ERROR) {
        std::fprintf(stderr, "zint: %s\n", s->errtxt);
        std::exit(1);
    }
    const int bw = s->bitmap_width, bh = s->bitmap_height;
    const int x0 = std::uniform_int_distribution<int>(100, W - bw - 100)(rng);
    const int y0 = std::uniform_int_distribution<int>(100, H - bh - 100)(rng);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[3 * (static_cast<size_t>(y0 + y) * W + x0 + x) + c] =
                    s->bitmap[3 * (static_cast<size_t>(y) * bw + x) + c];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    if (argc == 5) {
        W = std::atoi(argv[3]);
        H = std::atoi(argv[4]);
        if (W < 800 || H < 600) {
            std::fprintf(stderr, "photos must be at least 800x600\n");
            return 2;
        }
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    tjhandle tj = tjInitCompress();
    std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
    // Both are divisors below; the 800x600 minimum keeps them above zero, at 138 and 99.
    const int block_w = W * 700 / 4032, block_h = H * 500 / 3024; // 700x500 at full size
    for (int i = 0; i < count; ++i) {
        // Seeding by photo number makes each photo independent of COUNT.
        std::mt19937 rng(1234 + i);
        std::uniform_int_distribution<int> noise(-1, 1);
        // A desk scene: soft gradient, a few darker shapes, light sensor noise
        // (ZBar then takes about as long per photo as on clean phone photos).
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Without noise, v runs from 150 at the top left to 209 at the top right and 111
                // at the bottom left. Every fifth diagonal of blocks is 70 darker, and i shifts
                // that pattern from photo to photo.
                int v = 150 + (x * 60) / W - (y * 40) / H;
                if (((x / block_w) + (y / block_h) + i) % 5 == 0)
                    v -= 70;
                v += noise(rng);
                const size_t p = 3 * (static_cast<size_t>(y) * W + x);
                rgb[p] = static_cast<unsigned char>(std::clamp(v + 10, 0, 255));
                rgb[p + 1] = static_cast<unsigned char>(std::clamp(v, 0, 255));
                rgb[p + 2] = static_cast<unsigned char>(std::clamp(v - 15, 0, 255));
            }
        const std::string text = "SN-" + std::to_string(100000 + i);
        // Pasted last, because the scene loop has just overwritten the whole shared buffer, the
        // previous barcode included. IMG_0001 gets Code 128 with SN-100000, IMG_0002 a QR code
        // with SN-100001.
        paste_barcode(rgb, text, i % 2 == 1, rng);
        // A null pointer makes the compressor allocate the output, hence tjFree after writing.
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, rgb.data(), W, 0, H, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0) {
            std::fprintf(stderr, "%s\n", tjGetErrorStr2(tj));
            return 1;
        }
        char name[64];
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        // Buffered bytes may reach the disk only on closing, so fclose is checked as well.
        if (f == nullptr || std::fwrite(jpeg, 1, size, f) != size || std::fclose(f) != 0) {
            std::perror(name);
            return 1;
        }
        tjFree(jpeg);
    }
    tjDestroy(tj);
    return 0;
}
