#pragma once
// zxing-cpp over one grey image, for the matrix symbologies that ZBar cannot
// read: DataMatrix, PDF417, Aztec, Micro QR and MaxiCode. ZXing's headers
// define macros that break zbar.h, so only zxing_reader.cpp includes them.

#include <string>
#include <vector>

#include "photos/barcode_reader.h"
#include "photos/byte_buffer.h"

namespace plotwell {

// The formats the matrix reader looks for, as zxing-cpp names them.
std::vector<std::string> matrix_reader_formats();

// Every valid code of those formats in `image` (rows `row_stride` bytes
// apart; 0 = packed), as zxing-cpp returns them, with try-harder and
// try-rotate on and its down-scaling off. Each symbol has type 0 and its
// format's name as symbology. Nothing when the image is empty or the reader
// throws.
std::vector<FoundSymbol> read_matrix_codes(const GreyImage& image, int row_stride = 0);

} // namespace plotwell
