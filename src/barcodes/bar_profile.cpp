#include "barcodes/bar_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plotwell {

namespace {

// `source` convolved with the symmetric `kernel`, the ends held.
void convolve(const std::vector<double>& source, const std::vector<double>& kernel,
              std::vector<double>& out) {
    const int n = static_cast<int>(source.size());
    const int reach = static_cast<int>(kernel.size() / 2);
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

void BarProfile::take(const GreyImage& cut, const ProfileLimits& limits) {
    levels_.clear();
    margin_ = limits.margin;
    const int top = cut.height / 4, bottom = cut.height - cut.height / 4;
    if (cut.width < limits.min_columns || bottom - top < limits.min_rows)
        return;
    levels_.resize(static_cast<std::size_t>(cut.width));
    column_.resize(static_cast<std::size_t>(bottom - top));
    for (int x = 0; x < cut.width; ++x) {
        for (int y = top; y < bottom; ++y)
            column_[static_cast<std::size_t>(y - top)] =
                cut.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cut.width) +
                           static_cast<std::size_t>(x)];
        const auto middle = column_.begin() + static_cast<std::ptrdiff_t>(column_.size() / 2);
        std::nth_element(column_.begin(), middle, column_.end());
        levels_[static_cast<std::size_t>(x)] = *middle;
    }
    if (!ink_stretch(levels_, first_, last_))
        levels_.clear();
}

double BarProfile::at(double x) const {
    const int n = static_cast<int>(levels_.size());
    if (x <= 0)
        return levels_.front();
    if (x >= n - 1)
        return levels_.back();
    const int i = static_cast<int>(x);
    const double f = x - i;
    return levels_[static_cast<std::size_t>(i)] * (1 - f) +
           levels_[static_cast<std::size_t>(i) + 1] * f;
}

GreyImage BarProfile::drawn(int height, ByteBuffer& out) const {
    if (levels_.empty())
        return {};
    return draw(levels_, height, out);
}

GreyImage BarProfile::deblurred(double sigma, int iterations, int height, ByteBuffer& out) {
    if (levels_.empty() || sigma <= 0)
        return {};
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
    ink_.resize(levels_.size());
    for (std::size_t i = 0; i < levels_.size(); ++i)
        ink_[i] = 256 - levels_[i];
    const std::vector<double>& ink = ink_;
    estimate_ = ink;
    for (int round = 0; round < iterations; ++round) {
        convolve(estimate_, kernel_, blurred_);
        for (std::size_t i = 0; i < ink.size(); ++i)
            blurred_[i] = ink[i] / std::max(blurred_[i], 1e-6);
        convolve(blurred_, kernel_, ratio_);
        for (std::size_t i = 0; i < ink.size(); ++i)
            estimate_[i] *= ratio_[i];
    }
    // Back to grey levels, the overshoot next to sharp edges clipped.
    for (double& v : estimate_)
        v = std::clamp(256 - v, 0.0, 255.0);
    return draw(estimate_, height, out);
}

GreyImage BarProfile::unrolled(double degrees, int height, ByteBuffer& out) {
    if (levels_.empty() || degrees <= 0 || degrees >= 90)
        return {};
    // Output column u in [-1, 1] over the stretch shows the point at arc
    // angle u * reach: x = centre + half * sin(u * reach) / sin(reach).
    const double reach = degrees * std::numbers::pi / 180;
    const double centre = (first_ + last_) / 2.0, half = (last_ - first_) / 2.0;
    const int inner = static_cast<int>(2 * half * reach / std::sin(reach)) + 1;
    begin_warp();
    for (int i = 0; i < inner; ++i) {
        const double u = inner > 1 ? 2.0 * i / (inner - 1) - 1 : 0;
        warped_.push_back(at(centre + half * std::sin(u * reach) / std::sin(reach)));
    }
    end_warp();
    return draw(warped_, height, out);
}

GreyImage BarProfile::evened(double ratio, int height, ByteBuffer& out) {
    if (levels_.empty() || ratio <= 0)
        return {};
    // A plane seen at a slant: evenly spaced points u in [0, 1] map to
    // x = first + span * u / (r + (1 - r) u) (a projective map of the line),
    // whose scale dx/du runs from span / r at the left to span * r at the
    // right: bars r^2 = ratio times as wide at the right come out even.
    const double r = std::sqrt(ratio);
    const double span = last_ - first_;
    const int inner = last_ - first_ + 1;
    begin_warp();
    for (int i = 0; i < inner; ++i) {
        const double u = inner > 1 ? static_cast<double>(i) / (inner - 1) : 0;
        warped_.push_back(at(first_ + span * u / (r + (1 - r) * u)));
    }
    end_warp();
    return draw(warped_, height, out);
}

void BarProfile::begin_warp() {
    // The surround as it is, up to a margin's width: the paper beside the
    // bars sets the middle level.
    warped_.assign(levels_.begin() + std::max(0, first_ - margin_), levels_.begin() + first_);
}

void BarProfile::end_warp() {
    const int n = static_cast<int>(levels_.size());
    warped_.insert(warped_.end(), levels_.begin() + last_ + 1,
                   levels_.begin() + std::min(n, last_ + 1 + margin_));
}

GreyImage BarProfile::draw(const std::vector<double>& line, int height, ByteBuffer& out) const {
    int first = 0, last = 0;
    if (!ink_stretch(line, first, last))
        return {};
    // The middle between ink and paper: the lightest level is the paper
    // beside the bars, which a space between blurred bars may not reach.
    const auto [lo, hi] = std::minmax_element(line.begin(), line.end());
    const double middle = (*lo + *hi) / 2;
    const int width = last - first + 1 + 2 * margin_;
    std::uint8_t* row =
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::fill_n(row, width, 255);
    for (int x = first; x <= last; ++x)
        row[x - first + margin_] = line[static_cast<std::size_t>(x)] < middle ? 0 : 255;
    for (int y = 1; y < height; ++y)
        std::copy_n(row, width, row + static_cast<std::ptrdiff_t>(y) * width);
    return {row, width, height};
}

bool BarProfile::ink_stretch(const std::vector<double>& line, int& first, int& last) {
    if (line.empty())
        return false;
    const auto [lo, hi] = std::minmax_element(line.begin(), line.end());
    if (*hi - *lo < 1)
        return false;
    const double middle = (*lo + *hi) / 2;
    const int n = static_cast<int>(line.size());
    auto dark = [&](int x) { return line[static_cast<std::size_t>(x)] < middle; };
    // A dark run from the line's end is the desk beyond the label's paper (a
    // cut-out has a margin beyond its bars): the bars start after the paper
    // that follows it.
    first = 0;
    while (first < n && dark(first))
        ++first;
    if (first == 0 || first == n)
        first = 0;
    while (first < n && !dark(first))
        ++first;
    last = n - 1;
    while (last >= 0 && dark(last))
        --last;
    if (last == n - 1 || last < 0)
        last = n - 1;
    while (last >= 0 && !dark(last))
        --last;
    return last > first;
}

} // namespace plotwell
