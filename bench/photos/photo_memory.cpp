// Peak memory of decoding one photo, against the grey pixels it yields.
//
//   bench_photos_memory make-jpeg WIDTH HEIGHT FILE   writes a noisy colour JPEG, row by row
//   bench_photos_memory FILE                        decodes it, prints the peak
//
// Run each decode in a fresh process: the peak (VmHWM) never goes down.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "photos/photo_decoder.h"

namespace {

long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int make_jpeg(int width, int height, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return 1;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    std::minstd_rand random(1);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i / 3 + cinfo.next_scanline) % 256 + random() % 16);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "make-jpeg")
        return make_jpeg(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: bench_photos_memory make-jpeg W H FILE | bench_photos_memory FILE\n");
        return 2;
    }
    const long before = peak_kib();
    plotwell::PhotoDecoder decoder;
    const plotwell::DecodeStatus status = decoder.decode(argv[1]);
    if (!status.ok()) {
        std::printf("refused: %s\n", status.error().c_str());
        return 1;
    }
    const auto& image = decoder.image();
    const double grey_mib = static_cast<double>(image.width) * image.height / (1 << 20);
    const double peak_mib = static_cast<double>(peak_kib()) / 1024;
    std::printf(
        "%dx%d: grey %.0f MiB, peak %.0f MiB (%.0f MiB before decoding), peak / grey %.2f\n",
        image.width, image.height, grey_mib, peak_mib, static_cast<double>(before) / 1024,
        peak_mib / grey_mib);
    return 0;
}
