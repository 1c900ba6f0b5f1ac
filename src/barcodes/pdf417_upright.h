#pragma once
// PDF417 at any tilt: zxing-cpp 1.4 reads a PDF417 symbol turned by a few
// degrees only, and the bar search's direction (from the gradients, which
// its rows disturb) is not exact enough for it. Every row of a PDF417 symbol
// begins with the same start pattern and ends with the same stop pattern,
// bars that run the symbol's full height: a row of pixels across a tilted
// symbol crosses them at the same ratios of widths, a little wider. Where
// they are crossed, row after row, lies on a line at the symbol's tilt.

#include <optional>
#include <vector>

#include "barcodes/bar_regions.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/matrix_regions.h"
#include "barcodes/recipe.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

// Where a PDF417 symbol lies in an image and how it is tilted.
struct Pdf417Pose {
    // Degrees from upright, clockwise as seen positive (as grid_degrees
    // gives it).
    double degrees = 0;
    // The box round the middles of its start and stop patterns found in
    // line, and the module (pixels) along the rows.
    MatrixRegion patterns;
    double module = 0;
};

// The pose of a PDF417 symbol in `image` (rows `row_stride` bytes apart; 0
// = packed): the slope of the line through the middles of its start
// patterns, or of its stop patterns when those are found on more rows, each
// found on pixel rows binarised at the middle of the image's grey range.
// nullopt when neither pattern is found on enough rows in line (`limits`).
std::optional<Pdf417Pose> find_pdf417(const GreyImage& image, int row_stride = 0,
                                      const Pdf417Limits& limits = reading_recipe().pdf417);

// Reads a PDF417 symbol round a bar candidate turned upright by its own
// patterns' tilt. One per thread: it keeps its scratch images.
class Pdf417Upright {
public:
    // The symbols that the matrix reader finds in the symbol near `region`
    // (in `photo`'s pixels; a candidate may be part of a large symbol):
    // find_pdf417 on a box a few times the candidate's size round it (at
    // least the photo's shorter side), then the box round the patterns
    // found, with a margin, turned upright (`limits`). None when the box
    // shows no PDF417 patterns or shows them upright (the plain reads see
    // those). Candidates whose middle lies in a box read since the last
    // start() are left (they are parts of a symbol read already).
    std::vector<FoundSymbol> read(const GreyImage& photo, const BarRegion& region,
                                  const Pdf417Limits& limits = reading_recipe().pdf417);

    // Forgets the boxes read: a new pass or photo.
    void start() { read_boxes_.clear(); }

    void trim(std::size_t keep);

private:
    ByteBuffer upright_;
    std::vector<MatrixRegion> read_boxes_;
};

} // namespace plotwell
