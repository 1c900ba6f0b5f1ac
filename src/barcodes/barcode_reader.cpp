/*
 * Runs ZBar over a grey image and copies what it decodes into plain structs, so that no ZBar
 * object outlives a call. read_symbols does the scan; read_barcodes calls it and keeps just the
 * data strings, passing nullopt on. A scan that finds nothing gives an empty vector, while nullopt
 * stands for a failure in ZBar.
 */
#include "barcodes/barcode_reader.h"

#include <zbar.h>

namespace plotwell {

using namespace zbar;

std::optional<std::vector<FoundSymbol>> read_symbols(const GreyImage& image) {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_t* zimage = zbar_image_create();
    // Either call may fail alone, so the object that was made is freed before giving up.
    if (scanner == nullptr || zimage == nullptr) {
        if (zimage != nullptr)
            zbar_image_destroy(zimage);
        if (scanner != nullptr)
            zbar_image_scanner_destroy(scanner);
        return std::nullopt;
    }
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(image.width),
                        static_cast<unsigned>(image.height));
    // The null cleanup handler leaves the pixels with the caller: ZBar reads them in place, so
    // they must stay valid until zimage is destroyed.
    zbar_image_set_data(zimage, image.pixels,
                        static_cast<unsigned long>(image.width) *
                            static_cast<unsigned long>(image.height),
                        nullptr);
    std::optional<std::vector<FoundSymbol>> found;
    if (zbar_scan_image(scanner, zimage) >= 0) {
        found.emplace();
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage); symbol != nullptr;
             symbol = zbar_symbol_next(symbol)) {
            const zbar_symbol_type_t type = zbar_symbol_get_type(symbol);
            std::vector<PointF> outline;
            const unsigned points = zbar_symbol_get_loc_size(symbol);
            outline.reserve(points);
            for (unsigned i = 0; i < points; ++i)
                outline.push_back({static_cast<double>(zbar_symbol_get_loc_x(symbol, i)),
                                   static_cast<double>(zbar_symbol_get_loc_y(symbol, i))});
            // The length is passed because the data may hold zero bytes, at which a plain C string
            // would end.
            found->push_back(
                {static_cast<int>(type),
                 std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol)),
                 zbar_get_symbol_name(type), std::move(outline)});
        }
    }
    // The symbols belong to zimage, so it may go only after the loop has copied them.
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

std::optional<std::vector<std::string>> read_barcodes(const GreyImage& image) {
    std::optional<std::vector<FoundSymbol>> symbols = read_symbols(image);
    if (!symbols)
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(symbols->size());
    for (FoundSymbol& symbol : *symbols)
        texts.push_back(std::move(symbol.data));
    return texts;
}

bool barcode_decoder_available() {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    if (scanner == nullptr)
        return false;
    zbar_image_scanner_destroy(scanner);
    return true;
}

} // namespace plotwell
