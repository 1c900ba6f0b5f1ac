#pragma once
// One line across an upright cut-out of bars, taken down the bars: each
// column's median over the middle rows. Noise averages out, and a glare
// patch or a scratch over part of a bar's height drops out; blur that
// leaves the narrow bars a few grey levels apart can then be undone along
// the line, where the noise is small enough for it, and bars squeezed by a
// curve or by perspective can be given back their widths.

#include <vector>

#include "barcodes/recipe.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

class BarProfile {
public:
    // Takes the profile of `cut` (bars upright, rows run across them): each
    // column's median over its middle half of rows, and the stretch from
    // its first to its last bar. Empty when the cut-out is too small to hold
    // bars or holds none (`limits`: its least columns and rows, and the
    // paper drawn beside the bars of each copy).
    void take(const GreyImage& cut, const ProfileLimits& limits = bar_profile_limits());
    bool empty() const { return levels_.empty(); }
    const std::vector<double>& levels() const { return levels_; }

    // Each copy is drawn as sharp black bars on white, `height` rows high:
    // black where the line is darker than the middle of its range, white
    // beyond its first and last bars (a grey desk beside the label drops
    // out).

    // The line as it is.
    GreyImage drawn(int height, ByteBuffer& out) const;

    // The line with a Gaussian blur of `sigma` pixels undone
    // (Richardson-Lucy, `iterations` rounds on the ink's darkness).
    GreyImage deblurred(double sigma, int iterations, int height, ByteBuffer& out);

    // The bars' stretch taken as a label round a cylinder whose axis runs
    // along the bars, reaching `degrees` round either side of the nearest
    // line, unrolled flat: the bars near its ends get their widths back.
    GreyImage unrolled(double degrees, int height, ByteBuffer& out);

    // The bars' stretch taken as a label seen at a slant, its bars at the
    // right end `ratio` times as wide as at the left, drawn with even widths.
    GreyImage evened(double ratio, int height, ByteBuffer& out);

private:
    // The stretch of `line` from its first to its last dark column (darker
    // than the middle of its range), leaving out a dark run from either end
    // of the line (the desk beyond the label); false when it has none.
    static bool ink_stretch(const std::vector<double>& line, int& first, int& last);
    // `line`'s ink stretch drawn, with margins of paper.
    GreyImage draw(const std::vector<double>& line, int height, ByteBuffer& out) const;
    // A warped line in warped_: the columns before the bars' stretch as they
    // are, then (between the two calls) the warped stretch, then the columns
    // after it.
    void begin_warp();
    void end_warp();
    // The profile at the fractional column `x`, linear between columns.
    double at(double x) const;

    std::vector<double> levels_;
    int first_ = 0, last_ = 0; // the columns of the first and last bars
    int margin_ = 0;           // paper drawn beyond the bars on each side
    std::vector<double> column_, ink_, estimate_, blurred_, ratio_, kernel_, warped_;
};

} // namespace plotwell
