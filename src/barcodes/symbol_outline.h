#pragma once
// A DataMatrix or Aztec symbol that the straight and turned cut-outs miss is
// most often seen at a slant, and tightly cropped labels bring no quiet zone.
// Its outline is found from its own modules, to the pixel: DataMatrix's
// solid L and its timing edges, and Aztec's outermost layer around the
// bullseye, are ink that reaches each side of the symbol. The symbol is then
// warped from those four corners to a square on paper, for the matrix reader.

#include <optional>
#include <vector>

#include "barcodes/barcode_reader.h"
#include "barcodes/quad_straighten.h"
#include "barcodes/recipe.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

// The four corners (clockwise as seen) of the symbol in `image` (rows
// `row_stride` bytes apart; 0 = packed): the ink of the largest patch where
// ink and paper meet in small blocks (text or a desk edge beside it is left
// out), its pixels in the darkest share of the grey range, their convex hull
// and the four-sided polygon round it that adds the least area (light corner
// modules extended back). nullopt when the image holds too little contrast,
// too small a patch, or a shape too thin for a matrix symbol (`search`).
std::optional<Quad> symbol_outline(const GreyImage& image, int row_stride = 0,
                                   const CornerSearch& search = reading_recipe().corner_search,
                                   const OutlineLimits& limits = reading_recipe().outline);

// Reads a matrix symbol from its outline: symbol_outline, the symbol
// straightened to a square as large as its longest side as seen (a
// rectangular DataMatrix to its own shape), with a border of its own paper's
// grey round it (a cropped symbol gets the quiet zone that the reader's
// detectors look for), read by the matrix reader; a small one (few pixels a
// module) at larger sizes too, until one reads (`limits`). One per thread: it
// keeps its scratch images.
class OutlineReader {
public:
    // The symbols found, as read_matrix_codes gives them (zxing-cpp's form);
    // none when the image shows no outline.
    std::vector<FoundSymbol> read(const GreyImage& image, int row_stride = 0,
                                  const CornerSearch& search = reading_recipe().corner_search,
                                  const OutlineLimits& limits = reading_recipe().outline);

    // Frees scratch images grown past `keep` bytes.
    void trim(std::size_t keep);

private:
    ByteBuffer square_, shaped_, margined_, upscaled_;
};

} // namespace plotwell
