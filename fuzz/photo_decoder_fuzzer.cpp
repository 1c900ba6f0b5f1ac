// A photo file's bytes, through the decoder the scan uses (JPEG with
// libjpeg-turbo, HEIF with libheif, the rest with Qt's image reader) to a grey
// image, and into ZBar. A decoded image must be as large as it claims: every
// pixel is read, so AddressSanitizer sees a short buffer.
//
// Set PLOTWELL_FUZZ_VERBOSE=1 to print what each input decodes to.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QtGlobal>

#include "fuzz_support.h"
#include "script/barcode_reader.h"
#include "script/photo_decoder.h"

using namespace plotwell;

namespace {

// ZBar's time grows with the pixel count; larger images are decoded (and all
// their pixels read) but not scanned, so that one input stays well under the
// fuzzer's time limit.
constexpr std::int64_t kMaxScannedPixels = 4'000'000;

void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

// Qt's image readers warn about every damaged file; at thousands of files a
// second that only slows the fuzzer down and fills its log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("PLOTWELL_FUZZ_VERBOSE") == nullptr)
        qInstallMessageHandler(drop_message);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("photo");
    static PhotoDecoder decoder; // one per thread, buffers reused, as in the scan
    static const bool verbose = std::getenv("PLOTWELL_FUZZ_VERBOSE") != nullptr;

    file.replace(data, size);
    const DecodeStatus status = decoder.decode(file.path());
    if (!status.ok) {
        fuzz::check(!status.error.empty(), "decode failure without a description");
        if (verbose)
            std::fprintf(stderr, "not decoded: %s\n", status.error.c_str());
        return 0;
    }
    const GreyImage& image = decoder.image();
    fuzz::check(image.pixels != nullptr && image.width > 0 && image.height > 0,
                "decoded image without pixels");
    const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
    fuzz::check(pixels <= MAX_PHOTO_PIXELS, "decoded image above the pixel limit");

    unsigned sum = 0;
    for (std::int64_t i = 0; i < pixels; ++i)
        sum += image.pixels[i];

    std::size_t symbols = 0;
    if (pixels <= kMaxScannedPixels) {
        const auto found = read_barcodes(image);
        fuzz::check(found.has_value(), "ZBar refused a decoded grey image");
        symbols = found->size();
        if (verbose) {
            for (const std::string& text : *found)
                std::fprintf(stderr, "  symbol: %s\n", text.c_str());
        }
    }
    if (verbose)
        std::fprintf(stderr, "decoded %dx%d (grey sum %u), %zu symbols\n", image.width,
                     image.height, sum, symbols);
    return 0;
}
