#include "barcodes/symbol_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"

namespace plotwell {

namespace {

// The four sides of a symbol's hull: its four longest straight runs (in
// order round it), each run's line extended to meet the next. A corner whose
// modules are light chops the hull there with a short run, which drops out;
// the sides, each with ink along most of its length, stay the longest.
// nullopt when the hull has fewer runs or the lines do not meet in a
// convex four-sided shape near the hull.
std::optional<Quad> longest_runs_quad(const std::vector<PointF>& hull, double max_run_turn) {
    const std::size_t n = hull.size();
    if (n < 4)
        return std::nullopt;
    auto direction = [&](std::size_t i) {
        const PointF a = hull[i % n], b = hull[(i + 1) % n];
        return std::atan2(b.y - a.y, b.x - a.x);
    };
    auto turn = [](double from, double to) {
        double d = to - from;
        while (d > M_PI)
            d -= 2 * M_PI;
        while (d < -M_PI)
            d += 2 * M_PI;
        return std::abs(d);
    };
    // Start at the sharpest corner, so that no run wraps round the start.
    std::size_t start = 0;
    double sharpest = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = turn(direction(i + n - 1), direction(i));
        if (t > sharpest) {
            sharpest = t;
            start = i;
        }
    }
    struct Run {
        PointF from, to;
        double length;
    };
    std::vector<Run> runs;
    for (std::size_t k = 0; k < n;) {
        const std::size_t first = start + k;
        const PointF from = hull[first % n];
        std::size_t last = first;
        // The run grows while its next edge keeps to the run's direction.
        while (last + 1 < start + n) {
            const PointF end = hull[(last + 1) % n];
            const double run_direction = std::atan2(end.y - from.y, end.x - from.x);
            if (turn(run_direction, direction(last + 1)) > max_run_turn)
                break;
            ++last;
        }
        const PointF to = hull[(last + 1) % n];
        runs.push_back({from, to, std::hypot(to.x - from.x, to.y - from.y)});
        k += last - first + 1;
    }
    if (runs.size() < 4)
        return std::nullopt;
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::partial_sort(
        order.begin(), order.begin() + 4, order.end(),
        [&](std::size_t a, std::size_t b) { return runs[a].length > runs[b].length; });
    order.resize(4);
    std::sort(order.begin(), order.end());
    double left = hull[0].x, right = left, top = hull[0].y, bottom = top;
    for (const PointF& p : hull) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const double reach = std::max(right - left, bottom - top) / 2;
    Quad quad;
    for (std::size_t i = 0; i < 4; ++i) {
        const Run& a = runs[order[i]];
        const Run& b = runs[order[(i + 1) % 4]];
        const double rx = a.to.x - a.from.x, ry = a.to.y - a.from.y;
        const double sx = b.to.x - b.from.x, sy = b.to.y - b.from.y;
        const double den = rx * sy - ry * sx;
        if (std::abs(den) < 1e-9)
            return std::nullopt;
        const double t = ((b.from.x - a.from.x) * sy - (b.from.y - a.from.y) * sx) / den;
        const PointF corner{a.from.x + t * rx, a.from.y + t * ry};
        // A corner far beyond the hull: nearly parallel runs, no symbol's.
        if (corner.x < left - reach || corner.x > right + reach || corner.y < top - reach ||
            corner.y > bottom + reach)
            return std::nullopt;
        // Each corner lies at the end of its run, not before its start.
        if (t < 0.5)
            return std::nullopt;
        quad[(i + 1) % 4] = corner;
    }
    // Convex, every corner turning the same way.
    double sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const PointF o = quad[i], a = quad[(i + 1) % 4], b = quad[(i + 2) % 4];
        const double c = (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
        if (c == 0 || c * sign < 0)
            return std::nullopt;
        sign = c;
    }
    return quad;
}

} // namespace

std::optional<Quad> symbol_outline(const GreyImage& image, int row_stride,
                                   const CornerSearch& search, const OutlineLimits& limits) {
    const int block = search.block;
    if (image.width < 4 * block || image.height < 4 * block)
        return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(row_stride > 0 ? row_stride : image.width);
    auto row = [&](int y) { return image.pixels + static_cast<std::size_t>(y) * stride; };
    std::array<std::size_t, 256> histogram{};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ++histogram[row(y)[x]];
    const auto tail = static_cast<std::size_t>(search.range_tail * image.width * image.height);
    int dark = 0, light = 255;
    for (std::size_t seen = 0; dark < 255 && (seen += histogram[dark]) <= tail;)
        ++dark;
    for (std::size_t seen = 0; light > 0 && (seen += histogram[light]) <= tail;)
        --light;
    const int range = light - dark;
    if (range < search.min_range)
        return std::nullopt;

    // Blocks where ink and paper meet.
    const int cols = image.width / block, rows = image.height / block;
    std::vector<int> patch(static_cast<std::size_t>(cols) * rows, 0); // 0 not busy, -1 busy
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < cols; ++bx) {
            int lo = 255, hi = 0;
            for (int y = by * block; y < (by + 1) * block; ++y)
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    lo = std::min<int>(lo, row(y)[x]);
                    hi = std::max<int>(hi, row(y)[x]);
                }
            if (hi - lo >= search.busy_span * range && lo <= dark + search.ink_share * range)
                patch[static_cast<std::size_t>(by) * cols + bx] = -1;
        }
    // The largest patch of busy blocks (each with those round it).
    int best = 0, best_size = 0;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0, label = 0; start < patch.size(); ++start) {
        if (patch[start] != -1)
            continue;
        ++label;
        int size = 0;
        patch[start] = static_cast<int>(label);
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            ++size;
            const int bx = static_cast<int>(at % cols), by = static_cast<int>(at / cols);
            for (int ny = std::max(0, by - limits.join_blocks);
                 ny <= std::min(rows - 1, by + limits.join_blocks); ++ny)
                for (int nx = std::max(0, bx - limits.join_blocks);
                     nx <= std::min(cols - 1, bx + limits.join_blocks); ++nx) {
                    const std::size_t n = static_cast<std::size_t>(ny) * cols + nx;
                    if (patch[n] == -1) {
                        patch[n] = static_cast<int>(label);
                        stack.push_back(n);
                    }
                }
        }
        if (size > best_size) {
            best_size = size;
            best = static_cast<int>(label);
        }
    }
    if (best_size < search.min_blocks)
        return std::nullopt;

    // The ink of that patch (its blocks and the blocks round them, where the
    // outermost modules' blurred edges lie), to the pixel: per row, the
    // outer corners of its first and last ink pixels. Ink is darker than a
    // grey desk right beside a cropped symbol: the darkest share of the
    // range, not its middle.
    const int ink = dark + static_cast<int>(search.ink_share * range);
    auto in_patch = [&](int x, int y) {
        const int bx = std::min(x / block, cols - 1), by = std::min(y / block, rows - 1);
        for (int ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny)
            for (int nx = std::max(0, bx - 1); nx <= std::min(cols - 1, bx + 1); ++nx)
                if (patch[static_cast<std::size_t>(ny) * cols + nx] == best)
                    return true;
        return false;
    };
    std::vector<PointF> points;
    for (int y = 0; y < image.height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x)
            if (row(y)[x] < ink && in_patch(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        points.push_back({static_cast<double>(first), static_cast<double>(y)});
        points.push_back({static_cast<double>(first), static_cast<double>(y + 1)});
        points.push_back({static_cast<double>(last + 1), static_cast<double>(y)});
        points.push_back({static_cast<double>(last + 1), static_cast<double>(y + 1)});
    }
    const std::vector<PointF> hull = convex_hull(std::move(points));
    if (hull.size() < 4)
        return std::nullopt;
    std::optional<Quad> quad = longest_runs_quad(hull, limits.max_run_turn);
    if (!quad)
        quad = enclosing_quad(hull);
    if (!quad)
        return std::nullopt;
    if (!thick_enough(*quad, search.min_thickness))
        return std::nullopt;
    return quad;
}

std::vector<FoundSymbol> OutlineReader::read(const GreyImage& image, int row_stride,
                                             const CornerSearch& search,
                                             const OutlineLimits& limits) {
    const std::optional<Quad> quad = symbol_outline(image, row_stride, search, limits);
    if (!quad)
        return {};
    auto length = [&](std::size_t i) {
        return std::hypot((*quad)[i].x - (*quad)[(i + 1) % 4].x,
                          (*quad)[i].y - (*quad)[(i + 1) % 4].y);
    };
    const double across = length(0) + length(2), down = length(1) + length(3);
    const int side = std::clamp(
        static_cast<int>(std::lround(std::max({length(0), length(1), length(2), length(3)}))),
        limits.min_side, limits.max_side);
    GreyImage square = straighten_quad(image, row_stride, *quad, side, 0, square_);
    if (square.width <= 0)
        return {};
    // A rectangular DataMatrix (2 to 4 times as long as high) keeps its
    // shape; a square symbol at a slant shows less than that.
    const double aspect = across / down;
    if (aspect >= limits.min_rectangle_aspect)
        square = sample_grid(square, side, static_cast<int>(side / aspect), {0, 0}, {1, 0},
                             {0, aspect}, shaped_);
    else if (aspect <= 1 / limits.min_rectangle_aspect)
        square = sample_grid(square, static_cast<int>(side * aspect), side, {0, 0}, {1 / aspect, 0},
                             {0, 1}, shaped_);
    const GreyImage framed = add_paper_margin(
        square, std::max(limits.min_margin, side / limits.margin_share), margined_);
    // Resampled pixels: no Micro QR (zxing_reader.h).
    const MatrixReading reading{.qr_code = true, .downscale = true, .micro_qr = false};
    std::vector<FoundSymbol> symbols = read_matrix_codes(framed, 0, reading);
    if (!symbols.empty() || side > limits.small_side)
        return symbols;
    for (const double scale : limits.small_scales) {
        symbols = read_matrix_codes(upscale(framed, scale, upscaled_), 0, reading);
        if (!symbols.empty())
            break;
    }
    return symbols;
}

void OutlineReader::trim(std::size_t keep) {
    for (ByteBuffer* buffer : {&square_, &shaped_, &margined_, &upscaled_})
        buffer->trim(keep);
}

} // namespace plotwell
