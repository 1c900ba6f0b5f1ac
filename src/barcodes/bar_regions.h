#pragma once
// Finds stretches of parallel bars (1D barcodes) that run at a slant, so that
// they can be cut out of the full-size photo and turned upright: ZBar follows
// only rows and columns, and a small code loses its bars when the whole photo
// is shrunk before it is turned.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcodes/symbol_place.h"
#include "imaging/byte_buffer.h"
#include "imaging/grey_transform.h"

namespace plotwell {

// A stretch of parallel bars, in full-size photo pixels.
struct BarRegion {
    PointF centre;
    double degrees = 0; // direction across the bars, from the rows, in (-90, 90]
    double length = 0;  // extent across the bars
    double breadth = 0; // extent along the bars
};

struct BarSearch {
    int block = 8;               // block side in the searched image
    double min_tilt = 10;        // degrees from both rows and columns
    double min_energy = 400;     // mean squared gradient of a block's window
    double min_coherence = 0.6;  // how much the gradients agree in direction
    double join_degrees = 12;    // neighbouring blocks with closer directions join
    int min_blocks = 8;          // smaller stretches are left out
    std::size_t max_regions = 6; // the largest ones are kept
};

// Finds slanted stretches of bars. One finder per thread: it keeps its
// scratch arrays between photos.
class SlantedBarFinder {
public:
    explicit SlantedBarFinder(const BarSearch& search = {}) : search_(search) {}

    // Slanted stretches of bars in `image`, a copy of the photo shrunk by
    // `shrink`; the largest first. Each block's window of 3 x 3 blocks gives
    // a direction from its gradients (the structure tensor); blocks with
    // strong, agreeing gradients join their neighbours of like direction. A
    // stretch must be at least as long across its bars as along them, which
    // leaves out single edges such as cables and paper borders.
    std::vector<BarRegion> find(const GreyImage& image, int shrink);

private:
    struct Stretch;
    // The stages of find: gradient sums per block; each block's energy,
    // direction and strength from its 3 x 3 window; strong neighbours of
    // like direction joined into stretches.
    void sum_gradients(const GreyImage& image, int cols, int rows);
    void judge_blocks(int cols, int rows);
    std::vector<Stretch> join_stretches(int cols, int rows);

    BarSearch search_;
    std::vector<double> sums_; // per block: gradient xx, yy, xy
    std::vector<std::int64_t> row_sums_;
    std::vector<double> energy_, degrees_;
    std::vector<int> stretch_of_; // per block: -1 weak, -2 strong and not yet joined
    std::vector<std::size_t> stack_;
};

// Cut-outs are at most this many pixels on a side.
inline constexpr int kMaxCutSide = 1600;

// The region cut out of `photo` with a margin for its quiet zones, turned so
// that its bars stand upright (rows run across them). Long regions, whose
// bars are wide, are sampled at a coarser step to stay within kMaxCutSide.
// `to_photo`, when given, is set to the map of the cut-out's pixels to the
// photo's.
GreyImage cut_out_bars(const GreyImage& photo, const BarRegion& region, ByteBuffer& out,
                       PlaceMap* to_photo = nullptr);

// An upright cut-out of bars (rows run across them) with what lies beyond
// the bars on either side made paper-light: a label whose quiet zones are cut
// short by a dark, busy desk gets them back. The bars are the run of columns
// round the middle that stay even from top to bottom (a bar does; a desk's
// texture does not, but where its patches meet). The copy is written into `out`; an empty image
// when no such run is found or nothing lies beyond it.
GreyImage whiten_beyond_bars(const GreyImage& cut, ByteBuffer& out);

} // namespace plotwell
