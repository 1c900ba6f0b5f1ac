#pragma once
// zxing-cpp over one grey image: the matrix formats (QR Code included) and,
// one code per call, the linear formats. ZXing's headers define macros that
// break zbar.h, so only zxing_reader.cpp includes them.
//
// Debian 12's zxing-cpp 1.4.0 keeps its assertions: ReadBarcodes aborts the
// whole process (Result::operator==, lineCount() == 1) when one call finds
// the same linear code twice (two layers of its down-scale pyramid, two
// identical labels, the normal and the turned scan), and for DataBar when a
// symbol's pairs come from different rows. Matrix formats never get there.
// So: matrix formats through ReadBarcodes, with down-scaling; linear formats,
// DataBar left out, only through ReadBarcode, which stops at the first code.
// Matrix formats can abort too: Micro QR's sampler (SampleMQR, through
// FindConcentricPatternCorners) asserts on the smooth edges of an
// up-scaled, contrast-stretched copy (RegressionLine.h, intersect). Micro QR
// is therefore looked for only in the photo's own pixels, never in a
// resampled copy.

#include <string>
#include <vector>

#include "barcodes/barcode_reader.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

struct MatrixReading {
    bool qr_code = true;   // QR Code among the formats
    bool downscale = true; // zxing-cpp's down-scale pyramid for large images
    bool micro_qr = true;  // Micro QR among the formats: only for the photo's own pixels
    // zxing-cpp's fixed threshold (mid grey) instead of its local-average
    // binariser: on up-scaled copies of small symbols the two lose
    // different modules.
    bool fixed_threshold = false;
};

// The formats the matrix reader looks for, as zxing-cpp names them.
std::vector<std::string> matrix_reader_formats(const MatrixReading& reading = {});

// The formats the linear reader looks for, as zxing-cpp names them.
std::vector<std::string> linear_reader_formats();

// Every valid code of the matrix formats in `image` (rows `row_stride` bytes
// apart; 0 = packed), as zxing-cpp returns them, with try-harder and
// try-rotate on. Each symbol has type 0, zxing-cpp's text and its format's
// name as symbology (bring them to ZBar's form with in_zbar_form). Nothing
// when the image is empty or the reader throws.
std::vector<FoundSymbol> read_matrix_codes(const GreyImage& image, int row_stride = 0,
                                           const MatrixReading& reading = {});

// At most one valid linear code in `image` (not DataBar), read by
// ReadBarcode, with try-harder, try-rotate and down-scaling on; as
// read_matrix_codes gives them.
std::vector<FoundSymbol> read_linear_code(const GreyImage& image, int row_stride = 0);

} // namespace plotwell
