#pragma once
// ZBar over one grey image, at the library's default settings.

#include <optional>
#include <string>
#include <vector>

#include "imaging/byte_buffer.h"
#include "imaging/grey_transform.h"

namespace plotwell {

// A symbol as a reader returns it: ZBar's zbar_symbol_type_t (0 for codes
// of the matrix reader), its data bytes, and the name the reader gives its
// symbology (ZBar's zbar_get_symbol_name, e.g. "CODE-128", "QR-Code";
// zxing-cpp's ToString(BarcodeFormat), e.g. "DataMatrix", "PDF417"), and
// its outline: the points the reader gives round what it read (ZBar's
// location points, two for each scan line that decoded a linear symbol;
// zxing-cpp's four corners), in the pixels of the image read; empty when
// not known.
struct FoundSymbol {
    int type = 0;
    std::string data;
    std::string symbology;
    std::vector<PointF> outline{};
};

// Every symbol found, in the order ZBar returns them; nullopt when ZBar
// refuses the image. A fresh scanner per image, so that what one photo gives
// never depends on the photos read before it.
std::optional<std::vector<FoundSymbol>> read_symbols(const GreyImage& image);

// The data bytes of read_symbols' symbols, in the same order.
std::optional<std::vector<std::string>> read_barcodes(const GreyImage& image);

// Whether ZBar is usable in this process.
bool barcode_decoder_available();

// barcode_decoder_available(), computed once at start-up.
extern const bool kHasBarcodeLib;

} // namespace plotwell
