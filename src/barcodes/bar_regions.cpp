#include "barcodes/bar_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace plotwell {

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;

// Degrees between two directions of lines (period 180).
double line_angle_between(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// Degrees from the nearest row or column direction.
double tilt_of(double degrees) {
    const double d = std::fmod(std::abs(degrees), 90.0);
    return std::min(d, 90.0 - d);
}

// Gradient sums of one block or window: the structure tensor.
struct Tensor {
    double xx = 0, yy = 0, xy = 0;
    double energy() const { return xx + yy; }
    double coherence() const {
        const double e = energy();
        return e > 0 ? std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / e : 0;
    }
    // Direction of the strongest gradients, degrees in (-90, 90].
    double degrees() const { return 0.5 * std::atan2(2 * xy, xx - yy) * kDeg; }
};

// Scharr's gradient, which keeps directions true better than plain
// differences do when bars are only a pixel or two wide.
struct Gradient {
    std::int64_t x, y;
};
inline Gradient scharr(const std::uint8_t* p, std::ptrdiff_t stride) {
    const std::uint8_t* up = p - stride;
    const std::uint8_t* down = p + stride;
    const int gx = 3 * (up[1] - up[-1]) + 10 * (p[1] - p[-1]) + 3 * (down[1] - down[-1]);
    const int gy = 3 * (down[-1] - up[-1]) + 10 * (down[0] - up[0]) + 3 * (down[1] - up[1]);
    return {gx, gy};
}
// Scharr's weights sum to 16 on each side: this brings the squares back to
// the scale of a plain difference across two pixels.
constexpr double kScharrNorm = 256.0;

// The gradient sums over a whole image, its outermost pixels left out.
Tensor image_tensor(const GreyImage& image) {
    Tensor t;
    const std::ptrdiff_t stride = image.width;
    for (int y = 1; y < image.height - 1; ++y) {
        std::int64_t xx = 0, yy = 0, xy = 0;
        const std::uint8_t* p = image.pixels + y * stride;
        for (int x = 1; x < image.width - 1; ++x) {
            const auto [gx, gy] = scharr(p + x, stride);
            xx += gx * gx;
            yy += gy * gy;
            xy += gx * gy;
        }
        t.xx += static_cast<double>(xx);
        t.yy += static_cast<double>(yy);
        t.xy += static_cast<double>(xy);
    }
    return t;
}

} // namespace

namespace {

constexpr int kWeak = -1, kUnjoined = -2; // stretch_of: not yet part of a stretch

// The photo's copy cut into square blocks; the pixels right and below the
// last whole block are left out.
struct BlockGrid {
    int block, cols, rows;
    std::size_t count() const {
        return static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    }
    std::size_t at(int r, int c) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(c);
    }
    int row_of(std::size_t i) const { return static_cast<int>(i / static_cast<std::size_t>(cols)); }
    int col_of(std::size_t i) const { return static_cast<int>(i % static_cast<std::size_t>(cols)); }
    // Calls visit(j) for each block of the 3 x 3 window around (r, c).
    template <class Visit> void window(int r, int c, Visit visit) const {
        for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr)
            for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cols - 1); ++cc)
                visit(at(rr, cc));
    }
};

// The region of blocks whose members lie at `members`, with their direction
// summed as doubled angles weighted by energy, in the photo's pixels;
// nullopt when it lies too close to a row or column direction or is not at
// least as long across its bars as along them.
std::optional<BarRegion> region_of(const std::vector<std::size_t>& members, double sum_cos,
                                   double sum_sin, const BlockGrid& grid, const BarSearch& search,
                                   int shrink) {
    const double degrees = 0.5 * std::atan2(sum_sin, sum_cos) * kDeg;
    if (tilt_of(degrees) < search.min_tilt)
        return std::nullopt;
    const int b = grid.block;
    const double ax = std::cos(degrees / kDeg), ay = std::sin(degrees / kDeg);
    double min_a = 1e300, max_a = -1e300, min_n = 1e300, max_n = -1e300;
    for (const std::size_t i : members) {
        const double x = (grid.col_of(i) + 0.5) * b;
        const double y = (grid.row_of(i) + 0.5) * b;
        const double along = x * ax + y * ay, across = -x * ay + y * ax;
        min_a = std::min(min_a, along);
        max_a = std::max(max_a, along);
        min_n = std::min(min_n, across);
        max_n = std::max(max_n, across);
    }
    const double length = max_a - min_a + b, breadth = max_n - min_n + b;
    if (length < breadth)
        return std::nullopt;
    const double mid_a = (min_a + max_a) / 2, mid_n = (min_n + max_n) / 2;
    BarRegion region;
    // Pixel centres sit half a pixel into their squares.
    region.centre = {(mid_a * ax - mid_n * ay) * shrink - 0.5,
                     (mid_a * ay + mid_n * ax) * shrink - 0.5};
    region.degrees = degrees;
    region.length = length * shrink;
    region.breadth = breadth * shrink;
    return region;
}

} // namespace

// Neighbouring strong blocks of like direction.
struct SlantedBarFinder::Stretch {
    std::vector<std::size_t> members;
    double sum_cos = 0, sum_sin = 0;
};

std::vector<BarRegion> SlantedBarFinder::find(const GreyImage& image, int shrink) {
    const int b = search_.block;
    const int cols = image.width / b, rows = image.height / b;
    if (cols < 3 || rows < 3)
        return {};
    sum_gradients(image, cols, rows);
    judge_blocks(cols, rows);
    const std::vector<Stretch> stretches = join_stretches(cols, rows);

    // Largest first; equal sizes in the order found, so that the order
    // depends on nothing but the image.
    std::vector<std::size_t> order(stretches.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return stretches[x].members.size() > stretches[y].members.size();
    });

    const BlockGrid grid{b, cols, rows};
    std::vector<BarRegion> found;
    for (const std::size_t k : order) {
        const Stretch& s = stretches[k];
        if (found.size() >= search_.max_regions ||
            static_cast<int>(s.members.size()) < search_.min_blocks)
            break;
        if (const auto region = region_of(s.members, s.sum_cos, s.sum_sin, grid, search_, shrink))
            found.push_back(*region);
    }
    return found;
}

void SlantedBarFinder::sum_gradients(const GreyImage& image, int cols, int rows) {
    const int b = search_.block;
    const BlockGrid grid{b, cols, rows};
    // The outermost pixels of the image have no gradient.
    sums_.assign(3 * grid.count(), 0.0);
    row_sums_.resize(3 * static_cast<std::size_t>(cols));
    const std::ptrdiff_t stride = image.width;
    for (int y = 1; y < rows * b && y < image.height - 1; ++y) {
        std::fill(row_sums_.begin(), row_sums_.end(), 0);
        const std::uint8_t* p = image.pixels + y * stride;
        for (int x = 1; x < cols * b && x < image.width - 1; ++x) {
            const auto [gx, gy] = scharr(p + x, stride);
            std::int64_t* block = &row_sums_[3 * static_cast<std::size_t>(x / b)];
            block[0] += gx * gx;
            block[1] += gy * gy;
            block[2] += gx * gy;
        }
        double* line = &sums_[3 * grid.at(y / b, 0)];
        for (std::size_t i = 0; i < row_sums_.size(); ++i)
            line[i] += static_cast<double>(row_sums_[i]) / kScharrNorm;
    }
}

void SlantedBarFinder::judge_blocks(int cols, int rows) {
    const int b = search_.block;
    const BlockGrid grid{b, cols, rows};
    energy_.resize(grid.count());
    degrees_.resize(grid.count());
    stretch_of_.resize(grid.count());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Tensor w;
            int n = 0;
            grid.window(r, c, [&](std::size_t j) {
                const double* t = &sums_[3 * j];
                w.xx += t[0];
                w.yy += t[1];
                w.xy += t[2];
                ++n;
            });
            const std::size_t i = grid.at(r, c);
            energy_[i] = w.energy() / (n * b * b);
            degrees_[i] = w.degrees();
            const bool strong =
                energy_[i] >= search_.min_energy && w.coherence() >= search_.min_coherence;
            stretch_of_[i] = strong ? kUnjoined : kWeak;
        }
}

std::vector<SlantedBarFinder::Stretch> SlantedBarFinder::join_stretches(int cols, int rows) {
    const BlockGrid grid{search_.block, cols, rows};
    std::vector<Stretch> stretches;
    for (std::size_t start = 0; start < grid.count(); ++start) {
        if (stretch_of_[start] != kUnjoined)
            continue;
        Stretch s;
        const int id = static_cast<int>(stretches.size());
        stretch_of_[start] = id;
        stack_.assign(1, start);
        while (!stack_.empty()) {
            const std::size_t i = stack_.back();
            stack_.pop_back();
            s.members.push_back(i);
            const double twice = 2 * degrees_[i] / kDeg;
            s.sum_cos += energy_[i] * std::cos(twice);
            s.sum_sin += energy_[i] * std::sin(twice);
            grid.window(grid.row_of(i), grid.col_of(i), [&](std::size_t j) {
                if (stretch_of_[j] == kUnjoined &&
                    line_angle_between(degrees_[i], degrees_[j]) <= search_.join_degrees) {
                    stretch_of_[j] = id;
                    stack_.push_back(j);
                }
            });
        }
        stretches.push_back(std::move(s));
    }
    return stretches;
}

namespace {

GreyImage cut_at(const GreyImage& photo, const BarRegion& region, double degrees, ByteBuffer& out,
                 PlaceMap* to_photo = nullptr) {
    // Quiet zones and the blocks' coarse edges: a fifth of the length at each
    // end, a little across.
    const double length = region.length * 1.4 + 32;
    const double breadth = std::min(region.breadth + 32, length);
    // Long stretches have wide bars: they are sampled at a coarser step.
    const double step = std::max(1.0, length / kMaxCutSide);
    const int w = static_cast<int>(std::ceil(length / step));
    const int h = static_cast<int>(std::ceil(breadth / step));
    const double ax = std::cos(degrees / kDeg) * step, ay = std::sin(degrees / kDeg) * step;
    const PointF origin{region.centre.x - (w / 2.0 - 0.5) * ax + (h / 2.0 - 0.5) * ay,
                        region.centre.y - (w / 2.0 - 0.5) * ay - (h / 2.0 - 0.5) * ax};
    if (to_photo != nullptr)
        *to_photo = PlaceMap::grid(origin, {ax, ay}, {-ay, ax});
    return sample_grid(photo, w, h, origin, {ax, ay}, {-ay, ax}, out);
}

} // namespace

GreyImage cut_out_bars(const GreyImage& photo, const BarRegion& region, ByteBuffer& out,
                       PlaceMap* to_photo) {
    // The direction found on the shrunk copy can be some degrees off; the
    // cut-out at full size tells how far, and a second cut puts that right.
    const GreyImage first = cut_at(photo, region, region.degrees, out);
    const double off = image_tensor(first).degrees();
    return cut_at(photo, region, region.degrees + off, out, to_photo);
}

namespace {

// A column is even when its grey levels over the middle rows spread less
// than this share of the cut-out's grey range (standard deviation).
constexpr double kEvenColumnShare = 0.1;
// The bars go on while at least kBarWindowEven of the next kBarWindow
// columns are even; the bars' own edges, a little off the vertical, are not.
constexpr int kBarWindow = 8;
constexpr int kBarWindowEven = 6;
// Columns this close to the lightest column mean, as a share of the range of
// column means, are paper; this close to the darkest, a bar's core.
constexpr double kPaperShare = 0.2;
constexpr double kCoreShare = 0.2;

} // namespace

GreyImage whiten_beyond_bars(const GreyImage& cut, ByteBuffer& out) {
    const int w = cut.width, h = cut.height;
    if (w < 4 * kBarWindow || h < 8)
        return {};
    const int top = h / 4, bottom = h - h / 4;
    const std::size_t stride = static_cast<std::size_t>(w);
    std::vector<double> mean(static_cast<std::size_t>(w)), spread(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        double sum = 0, squares = 0;
        for (int y = top; y < bottom; ++y) {
            const double v = cut.pixels[static_cast<std::size_t>(y) * stride + x];
            sum += v;
            squares += v * v;
        }
        const double n = bottom - top;
        mean[x] = sum / n;
        spread[x] = std::sqrt(std::max(0.0, squares / n - mean[x] * mean[x]));
    }
    const auto [lo, hi] = std::minmax_element(mean.begin(), mean.end());
    const double range = *hi - *lo;
    if (range < 16)
        return {};
    auto even = [&](int x) { return spread[x] < kEvenColumnShare * range; };
    // From the middle out, while the next kBarWindow columns are nearly all
    // even (a texture has a few even columns too, where its patches meet),
    // then on over the even columns that follow.
    auto reach = [&](int from, int step) {
        auto even_ahead = [&](int x) {
            int count = 0;
            for (int k = 0; k < kBarWindow; ++k) {
                const int at = x + k * step;
                count += at >= 0 && at < w && even(at) ? 1 : 0;
            }
            return count;
        };
        int last = from;
        while (last + step >= 0 && last + step < w && even_ahead(last + step) >= kBarWindowEven)
            last += step;
        while (last + step >= 0 && last + step < w && even(last + step))
            last += step;
        return last;
    };
    // The even column nearest the middle (a bar's edge, a little off the
    // vertical, is not even).
    int middle = -1;
    for (int d = 0; d < kBarWindow && middle < 0; ++d)
        for (const int x : {w / 2 - d, w / 2 + d})
            if (middle < 0 && even(x))
                middle = x;
    if (middle < 0)
        return {};
    int left = reach(middle, -1), right = reach(middle, 1);
    if (left == 0 && right == w - 1)
        return {};
    // The walk may end a few columns out on the desk: a blurred label edge
    // and a texture's seams are even too. Each end is pulled back to the
    // paper-light column nearest it, so that no dark line is left where the
    // quiet zone should be; never across a bar's dark core: a quiet zone
    // narrower than a column's blur ends at its lightest column, and a last
    // bar that meets the desk keeps the end where it was.
    const double paper_level = *hi - kPaperShare * range, core_level = *lo + kCoreShare * range;
    auto pull_back = [&](int end, int step) {
        int lightest = end;
        for (int k = 0, x = end; k <= kBarWindow && x != middle; ++k, x -= step) {
            if (mean[x] <= core_level)
                return lightest;
            if (mean[x] >= paper_level && even(x))
                return x;
            if (mean[x] > mean[lightest])
                lightest = x;
        }
        return end;
    };
    right = pull_back(right, 1);
    left = pull_back(left, -1);
    // The paper's grey: the lightest column mean between the ends.
    const auto paper = static_cast<std::uint8_t>(
        std::lround(*std::max_element(mean.begin() + left, mean.begin() + right + 1)));
    std::uint8_t* dst = out.reserve(stride * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = cut.pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x)
            row[x] = x < left || x > right ? paper : src[x];
    }
    return {dst, w, h};
}

} // namespace plotwell
