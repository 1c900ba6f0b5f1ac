#pragma once
// One line across an upright cut-out of bars, taken down the bars: each
// column's median over the middle rows. Noise averages out, and a glare
// patch or a scratch over part of a bar's height drops out; blur that
// leaves the narrow bars a few grey levels apart can then be undone along
// the line, where the noise is small enough for it.

#include <vector>

#include "photos/byte_buffer.h"

namespace plotwell {

class BarProfile {
public:
    // Takes the profile of `cut` (bars upright, rows run across them): each
    // column's median over its middle half of rows. Empty when the cut-out
    // is too small to hold bars.
    void take(const GreyImage& cut);
    bool empty() const { return levels_.empty(); }
    const std::vector<double>& levels() const { return levels_; }

    // The profile with a Gaussian blur of `sigma` pixels undone
    // (Richardson-Lucy, `iterations` rounds on the ink's darkness), drawn
    // as sharp black bars on white `height` rows high: each column black
    // where the result is darker than the middle of its range.
    GreyImage deblurred(double sigma, int iterations, int height, ByteBuffer& out);

    // The profile as it is, drawn the same way.
    GreyImage drawn(int height, ByteBuffer& out) const;

private:
    static GreyImage draw(const std::vector<double>& levels, int height, ByteBuffer& out);

    std::vector<double> levels_;
    std::vector<double> column_, estimate_, blurred_, ratio_, kernel_;
};

} // namespace plotwell
