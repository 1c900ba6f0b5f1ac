#include "barcodes/matrix_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "imaging/grey_transform.h"

namespace plotwell {

namespace {

// On a busy desk, blocks whose edges are this many times as dense as the
// desk's typical block stand out of it.
constexpr double kBusyFactor = 2.0;

} // namespace

std::vector<MatrixRegion> MatrixRegionFinder::find(const GreyImage& image, int shrink,
                                                   int full_width, int full_height) {
    const int b = search_.block;
    const int cols = image.width / b, rows = image.height / b;
    if (cols < 3 || rows < 3 || shrink < 1)
        return {};
    const std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    auto at = [cols](int r, int c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(c);
    };

    // Sums of absolute differences to the right and downwards, per block.
    dx_.assign(count, 0);
    dy_.assign(count, 0);
    const std::ptrdiff_t stride = image.width;
    for (int y = 0; y < rows * b && y + 1 < image.height; ++y) {
        const std::uint8_t* p = image.pixels + y * stride;
        const std::size_t line = at(y / b, 0);
        for (int x = 0; x < cols * b && x + 1 < image.width; ++x) {
            dx_[line + static_cast<std::size_t>(x / b)] +=
                static_cast<std::uint32_t>(std::abs(p[x + 1] - p[x]));
            dy_[line + static_cast<std::size_t>(x / b)] +=
                static_cast<std::uint32_t>(std::abs(p[x + stride] - p[x]));
        }
    }

    // Each block's window of 3 x 3 blocks: its edge density and how evenly
    // the edges run both ways.
    density_.resize(count);
    balanced_.resize(count);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double sx = 0, sy = 0;
            int n = 0;
            for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr)
                for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cols - 1); ++cc) {
                    sx += dx_[at(rr, cc)];
                    sy += dy_[at(rr, cc)];
                    ++n;
                }
            density_[at(r, c)] = (sx + sy) / (n * b * b);
            balanced_[at(r, c)] = std::min(sx, sy) / std::max({sx, sy, 1.0}) >= search_.min_balance;
        }

    double busy_density = 0;
    std::vector<MatrixRegion> found =
        join_patches(cols, rows, search_.min_edges, shrink, full_width, full_height, busy_density);
    // A busy desk (a woven or checked surface, fine print) can have dense
    // edges everywhere: its patch covers most of the photo and is left out,
    // with any symbol on it. The search is made again for the blocks that
    // stand out of it: edges at least kBusyFactor times as dense as the
    // desk's typical block.
    if (found.empty() && busy_density > 0)
        found = join_patches(cols, rows, std::max(search_.min_edges, kBusyFactor * busy_density),
                             shrink, full_width, full_height, busy_density);
    return found;
}

std::vector<MatrixRegion> MatrixRegionFinder::join_patches(int cols, int rows, double min_edges,
                                                           int shrink, int full_width,
                                                           int full_height, double& busy_density) {
    constexpr int kWeak = -1, kUnjoined = -2;
    const int b = search_.block;
    const std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    auto at = [cols](int r, int c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(c);
    };
    // A block is strong when its window has dense edges both ways.
    patch_of_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        patch_of_[i] = density_[i] >= min_edges && balanced_[i] ? kUnjoined : kWeak;

    // Neighbouring strong blocks form a patch.
    struct Patch {
        int id = 0;
        int blocks = 0;
        int r0, c0, r1, c1;
    };
    std::vector<Patch> patches;
    for (std::size_t start = 0; start < count; ++start) {
        if (patch_of_[start] != kUnjoined)
            continue;
        const int id = static_cast<int>(patches.size());
        const int sr = static_cast<int>(start / static_cast<std::size_t>(cols));
        const int sc = static_cast<int>(start % static_cast<std::size_t>(cols));
        Patch p{id, 0, sr, sc, sr, sc};
        patch_of_[start] = id;
        stack_.assign(1, start);
        while (!stack_.empty()) {
            const std::size_t i = stack_.back();
            stack_.pop_back();
            const int r = static_cast<int>(i / static_cast<std::size_t>(cols));
            const int c = static_cast<int>(i % static_cast<std::size_t>(cols));
            ++p.blocks;
            p.r0 = std::min(p.r0, r);
            p.r1 = std::max(p.r1, r);
            p.c0 = std::min(p.c0, c);
            p.c1 = std::max(p.c1, c);
            for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr)
                for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cols - 1); ++cc) {
                    const std::size_t j = at(rr, cc);
                    if (patch_of_[j] == kUnjoined) {
                        patch_of_[j] = id;
                        stack_.push_back(j);
                    }
                }
        }
        patches.push_back(p);
    }

    // Largest first; equal sizes in the order found, so that the order
    // depends on nothing but the image.
    std::stable_sort(patches.begin(), patches.end(),
                     [](const Patch& x, const Patch& y) { return x.blocks > y.blocks; });

    const double full_area = static_cast<double>(full_width) * full_height;
    std::vector<MatrixRegion> found;
    busy_density = 0;
    for (const Patch& p : patches) {
        if (found.size() >= search_.max_regions || p.blocks < search_.min_blocks)
            break;
        const int bw = p.c1 - p.c0 + 1, bh = p.r1 - p.r0 + 1;
        const double aspect = static_cast<double>(std::max(bw, bh)) / std::min(bw, bh);
        const double fill = static_cast<double>(p.blocks) / (bw * bh);
        if (aspect > search_.max_aspect || fill < search_.min_fill)
            continue;
        // The window reaches a block beyond the symbol's edge on each side;
        // the margin gives back a quiet zone of a fifth of the side.
        const double side = std::max(bw, bh) * b * shrink;
        const double margin = 0.2 * side + 2.0 * b * shrink;
        const double x0 = std::max(0.0, p.c0 * b * shrink - margin);
        const double y0 = std::max(0.0, p.r0 * b * shrink - margin);
        const double x1 = std::min<double>(full_width, (p.c1 + 1) * b * shrink + margin);
        const double y1 = std::min<double>(full_height, (p.r1 + 1) * b * shrink + margin);
        if (x1 <= x0 || y1 <= y0)
            continue;
        if ((x1 - x0) * (y1 - y0) > full_area / 2) {
            // The desk itself: its blocks' median density, for a search of
            // what stands out of it.
            if (busy_density == 0) {
                scratch_.clear();
                for (std::size_t i = 0; i < count; ++i)
                    if (patch_of_[i] == p.id)
                        scratch_.push_back(density_[i]);
                auto mid = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
                std::nth_element(scratch_.begin(), mid, scratch_.end());
                busy_density = *mid;
            }
            continue;
        }
        found.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                         static_cast<int>(y1 - y0)});
    }
    return found;
}

double grid_degrees(const GreyImage& image, int row_stride) {
    // Each gradient's direction taken four times over: the two edge
    // directions of a grid, and both signs of each, then agree.
    constexpr double kDeg = 180.0 / std::numbers::pi;
    double c4 = 0, s4 = 0;
    const std::ptrdiff_t stride = row_stride > 0 ? row_stride : image.width;
    for (int y = 1; y + 1 < image.height; ++y) {
        const std::uint8_t* p = image.pixels + y * stride;
        for (int x = 1; x + 1 < image.width; ++x) {
            const double gx = p[x + 1] - p[x - 1];
            const double gy = p[x + stride] - p[x - stride];
            const double m2 = gx * gx + gy * gy;
            if (m2 < 400)
                continue;
            const double a = std::atan2(gy, gx);
            c4 += m2 * std::cos(4 * a);
            s4 += m2 * std::sin(4 * a);
        }
    }
    return std::atan2(s4, c4) / 4 * kDeg;
}

namespace {

struct TurnedCut {
    int side = 0;
    PointF origin, step_x, step_y;
};

TurnedCut turned_cut(const MatrixRegion& box, double degrees, double step) {
    constexpr double kRad = std::numbers::pi / 180.0;
    const double ax = std::cos(degrees * kRad) * step, ay = std::sin(degrees * kRad) * step;
    const int side = std::max(box.width, box.height);
    const int n = static_cast<int>(std::ceil(side / step));
    const double cx = box.x + box.width / 2.0 - 0.5, cy = box.y + box.height / 2.0 - 0.5;
    const PointF origin{cx - (n / 2.0 - 0.5) * ax + (n / 2.0 - 0.5) * ay,
                        cy - (n / 2.0 - 0.5) * ay - (n / 2.0 - 0.5) * ax};
    return {n, origin, {ax, ay}, {-ay, ax}};
}

} // namespace

GreyImage cut_out_turned(const GreyImage& photo, const MatrixRegion& box, double degrees,
                         double step, ByteBuffer& out) {
    const TurnedCut cut = turned_cut(box, degrees, step);
    return sample_grid(photo, cut.side, cut.side, cut.origin, cut.step_x, cut.step_y, out);
}

PlaceMap cut_out_turned_map(const MatrixRegion& box, double degrees, double step) {
    const TurnedCut cut = turned_cut(box, degrees, step);
    return PlaceMap::grid(cut.origin, cut.step_x, cut.step_y);
}

} // namespace plotwell
