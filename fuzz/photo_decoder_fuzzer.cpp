// A photo file's bytes, through the decoder the scan uses (JPEG with
// libjpeg-turbo, HEIF with libheif, the rest with Qt's image reader) to a
// grey image, and into ZBar, at full size and through the scan's extra passes
// (shrunk, turned, cut-outs of slanted bars, and zxing-cpp's matrix reader on
// the whole image and on cut-outs of square patches and of bars), whose
// full-size symbols must be ZBar's own and whose added texts must be new,
// non-empty and valid UTF-8. The matrix reader also runs on every image that
// ZBar scans: an assertion inside zxing-cpp would abort the process. A decoded image must be as
// large as it claims: every pixel is read, so AddressSanitizer sees a short buffer.
//
// Photos of up to kMaxPhotoPixels (200 megapixels) are valid, and a few bytes
// can claim that many: decoding and converting them takes seconds in this
// instrumented build. Inputs that claim more than kMaxFuzzPixels are
// therefore left out, except those above kMaxPhotoPixels, which the decoder
// must refuse before it allocates anything.
//
// Set PLOTWELL_FUZZ_VERBOSE=1 to print what each input decodes to.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QtGlobal>
#include <libheif/heif.h>
#include <turbojpeg.h>

#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/zxing_reader.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "imaging/heif_grey.h"
#include "imaging/photo_decoder.h"

using namespace plotwell;

namespace {

constexpr std::int64_t kMaxFuzzPixels = 4'000'000;

// ZBar's time grows with the square of the width on dark areas (a few seconds
// at 32768 pixels): wider images are decoded but not scanned.
constexpr int kMaxScannedWidth = 8192;

// The extra passes shrink, turn and cut out of the whole photo several times.
constexpr std::int64_t kMaxMultiPassPixels = 1'000'000;

// The largest pixel count that any of the readers finds in the file's header
// (0 when none can tell before decoding).
std::int64_t claimed_pixels(const std::uint8_t* data, std::size_t size) {
    std::int64_t claimed = 0;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        static const tjhandle jpeg = tjInitDecompress();
        int w = 0, h = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(jpeg, data, static_cast<unsigned long>(size), &w, &h, &subsampling,
                                &colorspace) == 0)
            claimed = std::max<std::int64_t>(claimed, std::int64_t{w} * h);
    }
    if (looks_like_heif(data, size)) {
        std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                       heif_context_free);
        heif_image_handle* handle = nullptr;
        if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code ==
                heif_error_Ok &&
            heif_context_get_primary_image_handle(context.get(), &handle).code == heif_error_Ok) {
            claimed =
                std::max<std::int64_t>(claimed, std::int64_t{heif_image_handle_get_width(handle)} *
                                                    heif_image_handle_get_height(handle));
            heif_image_handle_release(handle);
        }
    }
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    // A top-down BMP claims a negative height.
    const QSize qt_size = QImageReader(&device).size();
    claimed = std::max<std::int64_t>(claimed, std::abs(std::int64_t{qt_size.width()}) *
                                                  std::abs(std::int64_t{qt_size.height()}));
    return claimed;
}

void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

PhotoDecoder& decoder() {
    static PhotoDecoder instance; // one per thread, buffers reused, as in the scan
    return instance;
}

fuzz::MemoryFile& photo_file() {
    static fuzz::MemoryFile file("photo");
    return file;
}

// The scan reuses one decoder for many photos. Give it a photo first, so that
// an input that gets by on what the last photo left in the buffers fails here
// every time, not only after a lucky predecessor.
void decode_a_photo_first() {
    std::uint8_t pixels[64 * 64];
    for (int i = 0; i < 64 * 64; ++i)
        pixels[i] = static_cast<std::uint8_t>((i % 64) * 4);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpeg_size = 0;
    fuzz::check(handle != nullptr && tjCompress2(handle, pixels, 64, 64, 64, TJPF_GRAY, &jpeg,
                                                 &jpeg_size, TJSAMP_GRAY, 90, 0) == 0,
                "cannot make the first photo");
    photo_file().replace(jpeg, jpeg_size);
    tjFree(jpeg);
    tjDestroy(handle);
    fuzz::check(decoder().decode(photo_file().path()).ok(), "the first photo does not decode");
}

} // namespace

// Qt's image readers warn about every damaged file; at thousands of files a
// second that only slows the fuzzer down and fills its log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("PLOTWELL_FUZZ_VERBOSE") == nullptr)
        qInstallMessageHandler(drop_message);
    decode_a_photo_first();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool verbose = std::getenv("PLOTWELL_FUZZ_VERBOSE") != nullptr;

    const std::int64_t claimed = claimed_pixels(data, size);
    if (claimed > kMaxFuzzPixels && claimed <= kMaxPhotoPixels)
        return -1; // valid but too slow here; not added to the corpus
    photo_file().replace(data, size);
    const DecodeStatus status = decoder().decode(photo_file().path());
    if (!status.ok()) {
        fuzz::check(!status.error().empty(), "decode failure without a description");
        if (verbose)
            std::fprintf(stderr, "not decoded: %s\n", status.error().c_str());
        return 0;
    }
    const GreyImage& image = decoder().image();
    fuzz::check(image.pixels != nullptr && image.width > 0 && image.height > 0,
                "decoded image without pixels");
    const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
    fuzz::check(pixels <= kMaxPhotoPixels, "decoded image above the pixel limit");

    unsigned sum = 0;
    for (std::int64_t i = 0; i < pixels; ++i)
        sum += image.pixels[i];

    std::size_t symbols = 0;
    if (pixels <= kMaxFuzzPixels && image.width <= kMaxScannedWidth) {
        const auto found = read_barcodes(image);
        fuzz::check(found.has_value(), "ZBar refused a decoded grey image");
        symbols = found->size();
        symbols += read_matrix_codes(image).size();
        // The linear reader's one-code call: it must never abort, whatever
        // the picture.
        const auto linear = read_linear_code(image);
        fuzz::check(linear.size() <= 1, "the linear reader gave more than one code");
        symbols += linear.size();
        if (pixels <= kMaxMultiPassPixels) {
            static MultiPassReader reader; // one per thread, as in the scan
            const auto all = reader.read(image);
            fuzz::check(all.has_value(), "the multi-pass reader refused a decoded grey image");
            fuzz::check(all->full_size.size() == found->size() &&
                            std::equal(found->begin(), found->end(), all->full_size.begin(),
                                       [](const std::string& text, const FoundSymbol& symbol) {
                                           return text == symbol.data;
                                       }),
                        "multi-pass full-size symbols differ from the full-size pass");
            for (const FoundSymbol& symbol : all->added) {
                fuzz::check(!symbol.data.empty() && !utf8::validation_error(symbol.data) &&
                                std::find(found->begin(), found->end(), symbol.data) ==
                                    found->end() &&
                                !symbol.symbology.empty(),
                            "an added symbol is empty, invalid, unnamed or not new");
            }
            for (const std::size_t index : all->overruled) {
                fuzz::check(index < all->full_size.size(),
                            "an overruled index beyond the full-size symbols");
            }
            symbols += all->added.size();
        }
        if (verbose) {
            for (const std::string& text : *found)
                std::fprintf(stderr, "  full-size symbol: %s\n", text.c_str());
        }
    }
    if (verbose)
        std::fprintf(stderr, "decoded %dx%d (grey sum %u), %zu symbols\n", image.width,
                     image.height, sum, symbols);
    return 0;
}
