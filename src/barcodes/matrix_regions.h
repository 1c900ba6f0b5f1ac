#pragma once
// Finds square-ish patches of dense, high-contrast edges running both ways
// (DataMatrix, Aztec, Micro QR, MaxiCode and PDF417 symbols), so that they
// can be cut out of the full-size photo for the matrix reader: zxing-cpp
// misses a small symbol in a large frame that it reads once cut out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcodes/symbol_place.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

// A box in full-size photo pixels, inside the photo.
struct MatrixRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct MatrixSearch {
    int block = 8;               // block side in the searched image
    double min_edges = 9;        // mean |dx| + |dy| per pixel of a block's window
    double min_balance = 0.3;    // weaker direction's edges over the stronger one's
    int min_blocks = 4;          // smaller patches are left out
    double max_aspect = 4;       // longer side over shorter side of a patch's box
    double min_fill = 0.3;       // share of a patch's box that its blocks cover
    std::size_t max_regions = 6; // the largest ones are kept
};

// Finds matrix-code candidates. One finder per thread: it keeps its scratch
// arrays between photos.
class MatrixRegionFinder {
public:
    explicit MatrixRegionFinder(const MatrixSearch& search = {}) : search_(search) {}

    // Candidate boxes in `image`, a copy of the photo shrunk by `shrink`,
    // given in the full-size photo's pixels (`full_width` x `full_height`)
    // with a margin for the quiet zone; the largest first. Patches that cover
    // more than half of the photo are left out: the whole-photo reading
    // sees those. When such a patch is all there is (a busy desk), the
    // patches that stand out of it are looked for.
    std::vector<MatrixRegion> find(const GreyImage& image, int shrink, int full_width,
                                   int full_height);

private:
    // Strong blocks (edge density at least `min_edges`, balanced) joined into
    // patches, the boxes of those that may hold a symbol. `busy_density` is
    // set to the median density of the first patch that covers more than half
    // of the photo (a busy desk), 0 when none does.
    std::vector<MatrixRegion> join_patches(int cols, int rows, double min_edges, int shrink,
                                           int full_width, int full_height, double& busy_density);

    MatrixSearch search_;
    std::vector<std::uint32_t> dx_, dy_; // per block: sums of |dx| and |dy|
    std::vector<double> density_;        // per block: its window's edges per pixel
    std::vector<bool> balanced_;         // per block: edges run both ways
    std::vector<int> patch_of_;          // per block: -1 weak, -2 strong and not yet joined
    std::vector<std::size_t> stack_;
    std::vector<double> scratch_;
};

// The tilt of a square grid in `image` (rows `row_stride` bytes apart), in
// degrees in (-45, 45]: the direction of its edges, which run in two
// directions a right angle apart, from the rows (counter-clockwise as seen
// is negative, y pointing down).
double grid_degrees(const GreyImage& image, int row_stride);

// The box cut out of `photo` turned by `degrees` about its centre, so that a
// grid tilted that much comes out straight; sampled every `step` pixels.
GreyImage cut_out_turned(const GreyImage& photo, const MatrixRegion& box, double degrees,
                         double step, ByteBuffer& out);
// The map of cut_out_turned's pixels to `photo`'s.
PlaceMap cut_out_turned_map(const MatrixRegion& box, double degrees, double step);

} // namespace plotwell
