#pragma once
// One form for the texts and names of both readers. ZBar writes UPC-A and
// UPC-E as EAN-13 (13 digits, "EAN-13") and DataBar with its leading "01";
// zxing-cpp writes UPC-A as 12 digits, UPC-E as 8 and DataBar without "01",
// and names formats its own way ("Code128" for ZBar's "CODE-128"). The
// full-size pass and the manifest are ZBar's, so zxing-cpp's symbols are
// brought to ZBar's form before they are compared or written.

#include <string>

#include "barcodes/barcode_reader.h"

namespace plotwell {

// A zxing-cpp symbol (type 0, zxing-cpp's format name) in ZBar's form: for
// the formats ZBar reads too, ZBar's type, name and text; others as given.
FoundSymbol in_zbar_form(FoundSymbol zxing_symbol);

// The 12 digits of UPC-A that an 8-digit UPC-E text stands for; empty when
// `upc_e` is not 8 digits with number system 0 or 1.
std::string upc_e_expanded(const std::string& upc_e);

} // namespace plotwell
