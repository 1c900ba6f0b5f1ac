// Peak memory of decoding one photo, against the grey pixels it yields.
//
//   bench_photos_memory make-jpeg WIDTH HEIGHT FILE   writes a noisy colour JPEG, row by row
//   bench_photos_memory FILE                        decodes it, prints the peak
//   bench_photos_memory passes FILE                 decodes it, then reads it pass by
//                                                   pass: what each pass adds at its peak
//
// Run each decode in a fresh process: the peak (VmHWM) only goes down when
// reset through /proc/self/clear_refs, as the passes do.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "imaging/photo_decoder.h"

namespace {

long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::char_traits<char>::length(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return -1;
}

long peak_kib() {
    return status_kib("VmHWM:");
}
long resident_kib() {
    return status_kib("VmRSS:");
}

// Sets the peak back to what is resident now.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

const char* reader_name(plotwell::PassReader reader) {
    return reader == plotwell::PassReader::Matrix ? "matrix" : "zbar";
}

// Each pass's peak above what was resident before it, with the photo (and
// the shrunk copies kept so far) counted in what was resident.
int measure_passes(const char* path) {
    plotwell::PhotoDecoder decoder;
    const plotwell::DecodeStatus status = decoder.decode(path);
    if (!status.ok()) {
        std::printf("refused: %s\n", status.error().c_str());
        return 1;
    }
    const plotwell::GreyImage& image = decoder.image();
    const double pixels = static_cast<double>(image.width) * image.height;
    const double decoded_peak = static_cast<double>(peak_kib()) * 1024;
    std::printf("%dx%d: decoding peaked at %.2f bytes per pixel of the whole process\n",
                image.width, image.height, decoded_peak / pixels);
    double worst = 0;
    auto report = [&](const std::string& name, long before) {
        const double peak = static_cast<double>(peak_kib()) * 1024;
        const double added = peak - static_cast<double>(before) * 1024;
        worst = std::max(worst, peak);
        std::printf("  %-28s +%6.0f MiB  (%.2f bytes per pixel), process peak %.2f per pixel\n",
                    name.c_str(), added / (1 << 20), added / pixels, peak / pixels);
    };
    reset_peak();
    long before = resident_kib();
    plotwell::read_symbols(image);
    report("zbar full size", before);
    plotwell::MultiPassReader reader;
    reader.start_photo(image);
    for (const plotwell::ScanPass& pass : plotwell::extra_scan_passes()) {
        reset_peak();
        before = resident_kib();
        reader.read_pass(pass);
        char name[64];
        std::snprintf(name, sizeof name, "%s /%d %gdeg%s", reader_name(pass.reader), pass.shrink,
                      pass.degrees, pass.cut_outs ? " cut-outs" : "");
        report(name, before);
    }
    std::printf("worst process peak: %.2f bytes per pixel (%.0f MiB)\n", worst / pixels,
                worst / (1 << 20));
    return 0;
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
    if (argc == 3 && std::string(argv[1]) == "passes")
        return measure_passes(argv[2]);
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
