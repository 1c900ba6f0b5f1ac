/*
 * Rewrites a symbol reported under zxing-cpp's format name so that its type, name and digits match
 * what ZBar reports for the same code. The format table decides whether a symbol is touched at
 * all; UPC-E digits are first expanded to UPC-A, then padded to EAN-13.
 */
#include "barcodes/symbol_forms.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <zbar.h>

namespace plotwell {

using namespace zbar;

namespace {

bool all_digits(const std::string& text) {
    // The empty check is needed because all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct FormatName {
    std::string_view zxing;
    zbar_symbol_type_t zbar;
};

// zxing-cpp's names of the formats that ZBar reads too. UPC-A and UPC-E are
// EAN-13 in ZBar's default configuration.
constexpr std::array<FormatName, 11> kSharedFormats{{
    {"Codabar", ZBAR_CODABAR},
    {"Code39", ZBAR_CODE39},
    {"Code93", ZBAR_CODE93},
    {"Code128", ZBAR_CODE128},
    {"EAN-8", ZBAR_EAN8},
    {"EAN-13", ZBAR_EAN13},
    {"ITF", ZBAR_I25},
    {"UPC-A", ZBAR_EAN13},
    {"UPC-E", ZBAR_EAN13},
    {"DataBar", ZBAR_DATABAR},
    {"QRCode", ZBAR_QRCODE},
}};

} // namespace

std::string upc_e_expanded(const std::string& upc_e) {
    if (upc_e.size() != 8 || !all_digits(upc_e) || (upc_e[0] != '0' && upc_e[0] != '1'))
        return {};
    const std::string d = upc_e.substr(1, 6);
    std::string body;
    // The last of the six digits tells where the zeros go; every case gives ten digits. For
    // 01234565, d is 123456, body is 1234500006 and the result is 012345000065.
    switch (d[5]) {
    case '0':
    case '1':
    case '2':
        body = d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
        break;
    case '3':
        body = d.substr(0, 3) + "00000" + d.substr(3, 2);
        break;
    case '4':
        body = d.substr(0, 4) + "00000" + d[4];
        break;
    default:
        body = d.substr(0, 5) + "0000" + d[5];
        break;
    }
    return upc_e[0] + body + upc_e[7];
}

FoundSymbol in_zbar_form(FoundSymbol symbol) {
    const auto shared =
        std::find_if(kSharedFormats.begin(), kSharedFormats.end(),
                     [&](const FormatName& f) { return f.zxing == symbol.symbology; });
    // A format missing from the table comes back unchanged, type included.
    if (shared == kSharedFormats.end())
        return symbol;
    if (symbol.symbology == "UPC-A" && symbol.data.size() == 12 && all_digits(symbol.data))
        symbol.data = "0" + symbol.data;
    else if (symbol.symbology == "UPC-E")
        if (const std::string upc_a = upc_e_expanded(symbol.data); !upc_a.empty())
            symbol.data = "0" + upc_a;
    // A bare 14-digit item number gets the GS1 prefix 01, making 16 digits.
    if (shared->zbar == ZBAR_DATABAR && symbol.data.size() == 14 && all_digits(symbol.data))
        symbol.data = "01" + symbol.data;
    symbol.type = static_cast<int>(shared->zbar);
    // Overwritten last, since the tests above compare zxing-cpp's name.
    symbol.symbology = zbar_get_symbol_name(shared->zbar);
    return symbol;
}

} // namespace plotwell
