/*
 * Reduces a cut-out of bars to one grey level per column and turns that line back into a two-level
 * image. `take` must come first: it fills `levels_`, which `deblurred` and `drawn` only read, so
 * either can be called repeatedly, with different settings, on one profile. Both finish in `draw`,
 * and both return an empty image while the profile is empty. The other vectors are scratch kept
 * between calls, so one object must not be shared by threads that call `take` or `deblurred`.
 */
#include "photos/bar_profile.h"

#include <algorithm>
#include <cmath>

namespace plotwell {

namespace {

// Fewer columns or middle rows than this hold no bars worth reading.
constexpr int kMinColumns = 32;
constexpr int kMinRows = 4;

// `source` convolved with the symmetric `kernel`, the ends held.
void convolve(const std::vector<double>& source, const std::vector<double>& kernel,
              std::vector<double>& out) {
    const int n = static_cast<int>(source.size());
    const int reach = static_cast<int>(kernel.size() / 2);
    // Clears `out` before `source` is read, so the two must be different vectors.
    out.assign(source.size(), 0);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int k = -reach; k <= reach; ++k)
            sum += kernel[static_cast<std::size_t>(k + reach)] *
                   source[static_cast<std::size_t>(std::clamp(i + k, 0, n - 1))];
        out[static_cast<std::size_t>(i)] = sum;
    }
}

} // namespace

void BarProfile::take(const GreyImage& cut) {
    levels_.clear();
    // A height of 10 gives rows 2 to 7; a height under 6 leaves fewer than four rows and so an
    // empty profile.
    const int top = cut.height / 4, bottom = cut.height - cut.height / 4;
    if (cut.width < kMinColumns || bottom - top < kMinRows)
        return;
    levels_.resize(static_cast<std::size_t>(cut.width));
    column_.resize(static_cast<std::size_t>(bottom - top));
    for (int x = 0; x < cut.width; ++x) {
        for (int y = top; y < bottom; ++y)
            column_[static_cast<std::size_t>(y - top)] =
                cut.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cut.width) +
                           static_cast<std::size_t>(x)];
        const auto middle = column_.begin() + static_cast<std::ptrdiff_t>(column_.size() / 2);
        // Only the middle element needs its sorted place; with an even count it is the upper of
        // the two middle values.
        std::nth_element(column_.begin(), middle, column_.end());
        levels_[static_cast<std::size_t>(x)] = *middle;
    }
}

GreyImage BarProfile::deblurred(double sigma, int iterations, int height, ByteBuffer& out) {
    if (levels_.empty() || sigma <= 0)
        return {};
    // Three sigmas each way: a sigma of 1.5 gives a reach of 5 and 11 weights.
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    kernel_.resize(static_cast<std::size_t>(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += kernel_[static_cast<std::size_t>(k + reach)] =
            std::exp(-k * k / (2 * sigma * sigma));
    for (double& k : kernel_)
        k /= total;
    // Richardson-Lucy wants positive values that the blur spreads: the
    // ink's darkness, kept off zero.
    std::vector<double>& ink = column_;
    ink.resize(levels_.size());
    for (std::size_t i = 0; i < levels_.size(); ++i)
        ink[i] = 256 - levels_[i];
    estimate_ = ink;
    for (int round = 0; round < iterations; ++round) {
        convolve(estimate_, kernel_, blurred_);
        // `blurred_` now holds measured ink over predicted ink; the floor keeps the division
        // finite.
        for (std::size_t i = 0; i < ink.size(); ++i)
            blurred_[i] = ink[i] / std::max(blurred_[i], 1e-6);
        // The kernel is symmetric, so the same convolution also serves as the mirrored one this
        // step calls for.
        convolve(blurred_, kernel_, ratio_);
        for (std::size_t i = 0; i < ink.size(); ++i)
            estimate_[i] *= ratio_[i];
    }
    for (double& v : estimate_)
        v = 256 - v;
    return draw(estimate_, height, out);
}

GreyImage BarProfile::drawn(int height, ByteBuffer& out) const {
    if (levels_.empty())
        return {};
    return draw(levels_, height, out);
}

GreyImage BarProfile::draw(const std::vector<double>& levels, int height, ByteBuffer& out) {
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    // Levels from 40 to 200 split at 120, which itself turns white; a flat profile comes out all
    // white.
    const double middle = (*lo + *hi) / 2;
    const int width = static_cast<int>(levels.size());
    std::uint8_t* row =
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int x = 0; x < width; ++x)
        row[x] = levels[static_cast<std::size_t>(x)] < middle ? 0 : 255;
    for (int y = 1; y < height; ++y)
        std::copy_n(row, width, row + static_cast<std::ptrdiff_t>(y) * width);
    // The image points into the memory of `out`, which must outlive it.
    return {row, width, height};
}

} // namespace plotwell
