#include "script/bar_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace plotwell {

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;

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
    double degrees() const { return 0.5 * std::atan2(2 * xy, xx - yy) * DEG; }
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
constexpr double SCHARR_NORM = 256.0;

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

struct Block {
    bool strong = false;
    double degrees = 0;
    double energy = 0;
    int region = -1;
};

} // namespace

std::vector<BarRegion> find_slanted_bars(const GreyImage& image, int shrink,
                                         const BarSearch& search) {
    const int b = search.block;
    const int cols = image.width / b, rows = image.height / b;
    if (cols < 3 || rows < 3)
        return {};

    // Gradient sums per block (the outermost pixels of the image have none).
    std::vector<Tensor> sums(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    std::vector<std::int64_t> row_xx(cols), row_yy(cols), row_xy(cols);
    const std::ptrdiff_t stride = image.width;
    for (int y = 1; y < rows * b && y < image.height - 1; ++y) {
        std::fill(row_xx.begin(), row_xx.end(), 0);
        std::fill(row_yy.begin(), row_yy.end(), 0);
        std::fill(row_xy.begin(), row_xy.end(), 0);
        const std::uint8_t* p = image.pixels + y * stride;
        for (int x = 1; x < cols * b && x < image.width - 1; ++x) {
            const auto [gx, gy] = scharr(p + x, stride);
            const int c = x / b;
            row_xx[c] += gx * gx;
            row_yy[c] += gy * gy;
            row_xy[c] += gx * gy;
        }
        Tensor* line = &sums[static_cast<std::size_t>(y / b) * cols];
        for (int c = 0; c < cols; ++c) {
            line[c].xx += static_cast<double>(row_xx[c]) / SCHARR_NORM;
            line[c].yy += static_cast<double>(row_yy[c]) / SCHARR_NORM;
            line[c].xy += static_cast<double>(row_xy[c]) / SCHARR_NORM;
        }
    }

    // Each block judged by its window of 3 x 3 blocks.
    std::vector<Block> blocks(sums.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Tensor w;
            int count = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || cc < 0 || rr >= rows || cc >= cols)
                        continue;
                    const Tensor& t = sums[static_cast<std::size_t>(rr) * cols + cc];
                    w.xx += t.xx;
                    w.yy += t.yy;
                    w.xy += t.xy;
                    ++count;
                }
            Block& block = blocks[static_cast<std::size_t>(r) * cols + c];
            block.energy = w.energy() / (count * b * b);
            block.strong =
                block.energy >= search.min_energy && w.coherence() >= search.min_coherence;
            block.degrees = w.degrees();
        }

    // Neighbouring strong blocks of like direction form a stretch.
    struct Stretch {
        std::vector<std::size_t> members;
        double sum_cos = 0, sum_sin = 0;
    };
    std::vector<Stretch> stretches;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < blocks.size(); ++start) {
        if (!blocks[start].strong || blocks[start].region >= 0)
            continue;
        Stretch s;
        const int id = static_cast<int>(stretches.size());
        blocks[start].region = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            s.members.push_back(i);
            const Block& bi = blocks[i];
            const double twice = 2 * bi.degrees / DEG;
            s.sum_cos += bi.energy * std::cos(twice);
            s.sum_sin += bi.energy * std::sin(twice);
            const int r = static_cast<int>(i / cols), c = static_cast<int>(i % cols);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || cc < 0 || rr >= rows || cc >= cols)
                        continue;
                    const std::size_t j = static_cast<std::size_t>(rr) * cols + cc;
                    Block& bj = blocks[j];
                    if (bj.strong && bj.region < 0 &&
                        line_angle_between(bi.degrees, bj.degrees) <= search.join_degrees) {
                        bj.region = id;
                        stack.push_back(j);
                    }
                }
        }
        stretches.push_back(std::move(s));
    }

    // Largest first; ties by position, so that the order never depends on
    // anything but the image.
    std::vector<std::size_t> order(stretches.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b2) {
        return stretches[a].members.size() > stretches[b2].members.size();
    });

    std::vector<BarRegion> found;
    for (const std::size_t k : order) {
        const Stretch& s = stretches[k];
        if (found.size() >= search.max_regions ||
            static_cast<int>(s.members.size()) < search.min_blocks)
            break;
        const double degrees = 0.5 * std::atan2(s.sum_sin, s.sum_cos) * DEG;
        if (tilt_of(degrees) < search.min_tilt)
            continue;
        const double ax = std::cos(degrees / DEG), ay = std::sin(degrees / DEG);
        double min_a = 1e300, max_a = -1e300, min_n = 1e300, max_n = -1e300;
        for (const std::size_t i : s.members) {
            const double x = (static_cast<double>(i % cols) + 0.5) * b;
            const double y = (static_cast<double>(i / cols) + 0.5) * b;
            const double along = x * ax + y * ay, across = -x * ay + y * ax;
            min_a = std::min(min_a, along);
            max_a = std::max(max_a, along);
            min_n = std::min(min_n, across);
            max_n = std::max(max_n, across);
        }
        const double length = max_a - min_a + b, breadth = max_n - min_n + b;
        if (length < breadth)
            continue;
        const double mid_a = (min_a + max_a) / 2, mid_n = (min_n + max_n) / 2;
        BarRegion region;
        // Pixel centres sit half a pixel into their squares.
        region.centre = {(mid_a * ax - mid_n * ay) * shrink - 0.5,
                         (mid_a * ay + mid_n * ax) * shrink - 0.5};
        region.degrees = degrees;
        region.length = length * shrink;
        region.breadth = breadth * shrink;
        found.push_back(region);
    }
    return found;
}

namespace {

GreyImage cut_at(const GreyImage& photo, const BarRegion& region, double degrees, ByteBuffer& out) {
    // Quiet zones and the blocks' coarse edges: a fifth of the length at each
    // end, a little across.
    const double length = region.length * 1.4 + 32;
    const double breadth = std::min(region.breadth + 32, length);
    // Long stretches have wide bars: they are sampled at a coarser step.
    const double step = std::max(1.0, length / MAX_CUT_SIDE);
    const int w = static_cast<int>(std::ceil(length / step));
    const int h = static_cast<int>(std::ceil(breadth / step));
    const double ax = std::cos(degrees / DEG) * step, ay = std::sin(degrees / DEG) * step;
    const PointF origin{region.centre.x - (w / 2.0 - 0.5) * ax + (h / 2.0 - 0.5) * ay,
                        region.centre.y - (w / 2.0 - 0.5) * ay - (h / 2.0 - 0.5) * ax};
    return sample_grid(photo, w, h, origin, {ax, ay}, {-ay, ax}, out);
}

} // namespace

GreyImage cut_out_bars(const GreyImage& photo, const BarRegion& region, ByteBuffer& out) {
    // The direction found on the shrunk copy can be some degrees off; the
    // cut-out at full size tells how far, and a second cut puts that right.
    const GreyImage first = cut_at(photo, region, region.degrees, out);
    const double off = image_tensor(first).degrees();
    return cut_at(photo, region, region.degrees + off, out);
}

} // namespace plotwell
