// A grey image straight to the barcode readers and the scan's passes, with no
// photo decoding in between: the fuzzer's bytes become the pixels, so it
// reaches the candidate finders, the cut-outs, the read-again copies and the
// EAN/UPC cross-check with pictures that decoding garbage rarely makes.
//
// The first two bytes give the width (1 to 512), the rest are the pixels, row
// by row; a short last row is left out. The properties are those of the
// photo fuzzer: the multi-pass reader's full-size symbols are ZBar's own, its
// added texts are new, non-empty, valid UTF-8 and named, an overruled index
// lies among the full-size symbols, the linear reader gives at most one code,
// and nothing aborts.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "barcodes/barcode_passes.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/zxing_reader.h"
#include "base/utf8.h"
#include "fuzz_support.h"

using namespace plotwell;

namespace {

constexpr int kMaxWidth = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return -1;
    const int width = 1 + (data[0] | (data[1] << 8)) % kMaxWidth;
    const std::size_t pixels_size = size - 2;
    const int height = static_cast<int>(pixels_size / static_cast<std::size_t>(width));
    if (height < 1)
        return -1;
    // A copy of exactly width x height bytes, so that AddressSanitizer sees a
    // read past the image.
    const std::vector<std::uint8_t> pixels(data + 2,
                                           data + 2 + static_cast<std::size_t>(width) * height);
    const GreyImage image{pixels.data(), width, height};

    const auto found = read_barcodes(image);
    fuzz::check(found.has_value(), "ZBar refused a grey image");
    (void)read_matrix_codes(image);
    fuzz::check(read_linear_code(image).size() <= 1, "the linear reader gave more than one code");

    static MultiPassReader reader; // one per thread, reused, as in the scan
    const auto all = reader.read(image);
    fuzz::check(all.has_value(), "the multi-pass reader refused a grey image");
    fuzz::check(all->full_size.size() == found->size() &&
                    std::equal(found->begin(), found->end(), all->full_size.begin(),
                               [](const std::string& text, const FoundSymbol& symbol) {
                                   return text == symbol.data;
                               }),
                "multi-pass full-size symbols differ from the full-size pass");
    for (const FoundSymbol& symbol : all->added)
        fuzz::check(!symbol.data.empty() && !utf8::validation_error(symbol.data) &&
                        std::find(found->begin(), found->end(), symbol.data) == found->end() &&
                        !symbol.symbology.empty(),
                    "an added symbol is empty, invalid, unnamed or not new");
    for (const std::size_t index : all->overruled)
        fuzz::check(index < all->full_size.size(),
                    "an overruled index beyond the full-size symbols");
    return 0;
}
