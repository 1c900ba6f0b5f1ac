/*
 * Finds the four corners of a slanted symbol and warps the picture so that they form a square.
 * symbol_corners marks the blocks where ink meets paper, puts a convex hull round them, lets
 * enclosing_quad cut that to four sides and drops thin shapes. straighten_quad then walks the
 * output pixels and samples the source for each through a homography. Corners run clockwise as
 * seen, with y down.
 */
#include "barcodes/quad_straighten.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace plotwell {

namespace {

// Twice the signed area of the triangle o, a, b: positive when the turn at a is clockwise as seen
// in the image, 0 when the three lie in line. For (0, 0), (1, 0), (0, 1) it is 1.
double cross(PointF o, PointF a, PointF b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

std::vector<PointF> convex_hull(std::vector<PointF> points) {
    std::sort(points.begin(), points.end(),
              [](PointF a, PointF b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Fewer than three points come back sorted, with duplicates kept, so callers must check the
    // size.
    if (points.size() < 3)
        return points;
    std::vector<PointF> hull(2 * points.size());
    std::size_t k = 0;
    for (const PointF& p : points) {
        // Points in line and duplicates go too (<= 0), so that only true corners stay.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one. `lower` keeps the end of the first chain from
    // being popped.
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    // The way back ends on the starting point, which is already in the hull.
    hull.resize(k - 1);
    return hull;
}

namespace {

// Where the line through a and b meets the line through c and d, as the
// parameter along a -> b; nullopt when they are (nearly) parallel.
std::optional<double> meet(PointF a, PointF b, PointF c, PointF d) {
    // Solves a + t(b - a) = c + s(d - c) for t: 1 is b itself, more than 1 lies beyond it.
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const double den = rx * sy - ry * sx;
    if (std::abs(den) < 1e-9)
        return std::nullopt;
    return ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
}

} // namespace

std::optional<Quad> enclosing_quad(std::vector<PointF> poly) {
    double area = 0;
    // The shoelace sum is twice the signed area; a negative one means the opposite winding, which
    // is reversed so that the corners come out in the promised order.
    for (std::size_t i = 0; i < poly.size(); ++i)
        area +=
            poly[i].x * poly[(i + 1) % poly.size()].y - poly[(i + 1) % poly.size()].x * poly[i].y;
    if (area < 0)
        std::reverse(poly.begin(), poly.end());
    while (poly.size() > 4) {
        const std::size_t n = poly.size();
        double best_added = std::numeric_limits<double>::infinity();
        std::size_t best = n;
        PointF best_point;
        for (std::size_t i = 0; i < n; ++i) {
            // Side poly[i] -> poly[i + 1]; its neighbours come in at poly[i]
            // and go out at poly[i + 1].
            const PointF before = poly[(i + n - 1) % n], a = poly[i], b = poly[(i + 1) % n],
                         after = poly[(i + 2) % n];
            // Only neighbours that meet beyond the side can replace it and still enclose the
            // shape. With before (0, 0), a (8, 0), b (10, 2) and after (10, 10), t is 1.25 and p
            // is (10, 0), which adds a triangle of area 2.
            const auto t = meet(before, a, b, after);
            if (!t || *t <= 1)
                continue; // the neighbours do not meet beyond the side
            const PointF p{before.x + *t * (a.x - before.x), before.y + *t * (a.y - before.y)};
            const double added = std::abs(cross(a, b, p)) / 2;
            if (added < best_added) {
                best_added = added;
                best = i;
                best_point = p;
            }
        }
        if (best == n)
            return std::nullopt;
        // The new corner stands for both ends of the side. It is written before the erase, which
        // shifts the indices when b wraps round to 0; each round takes one corner away, so the
        // loop ends.
        poly[best] = best_point;
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>((best + 1) % n));
    }
    if (poly.size() != 4)
        return std::nullopt;
    return Quad{poly[0], poly[1], poly[2], poly[3]};
}

std::optional<Quad> symbol_corners(const GreyImage& image, int row_stride,
                                   const CornerSearch& search) {
    const int block = search.block;
    if (image.width < 4 * block || image.height < 4 * block)
        return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(row_stride > 0 ? row_stride : image.width);
    std::array<std::size_t, 256> histogram{};
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x)
            ++histogram[row[x]];
    }
    // Pixels to pass over at each end of the histogram, so that a few extreme ones do not set the
    // range. With a tail of 100, 60 pixels at level 0 and 60 at level 5, dark becomes 5.
    const auto tail = static_cast<std::size_t>(search.range_tail * image.width * image.height);
    int dark = 0, light = 255;
    for (std::size_t seen = 0; dark < 255 && (seen += histogram[dark]) <= tail;)
        ++dark;
    for (std::size_t seen = 0; light > 0 && (seen += histogram[light]) <= tail;)
        --light;
    const int range = light - dark;
    if (range < search.min_range)
        return std::nullopt;

    // Pixels beyond the last whole block at the right and bottom are not looked at.
    const int cols = image.width / block, rows = image.height / block;
    std::vector<std::uint8_t> busy(static_cast<std::size_t>(cols) * rows, 0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < cols; ++bx) {
            int lo = 255, hi = 0;
            for (int y = by * block; y < (by + 1) * block; ++y) {
                const std::uint8_t* p = image.pixels + static_cast<std::size_t>(y) * stride +
                                        static_cast<std::size_t>(bx) * block;
                for (int x = 0; x < block; ++x) {
                    lo = std::min<int>(lo, p[x]);
                    hi = std::max<int>(hi, p[x]);
                }
            }
            // High contrast alone is not enough: the darkest pixel must also be near ink, which
            // leaves out edges between light tones. With dark 20, light 220, a span of 0.5 and an
            // ink share of 0.3, a block must span 100 levels and reach down to 80.
            busy[static_cast<std::size_t>(by) * cols + bx] =
                hi - lo >= search.busy_span * range && lo <= dark + search.ink_share * range;
        }
    // Lone busy blocks (specks, a cable's edge) are left out: a block counts
    // with at least two busy neighbours.
    std::vector<PointF> points;
    int count = 0;
    for (int by = 0; by < rows; ++by) {
        int first = -1, last = -1;
        for (int bx = 0; bx < cols; ++bx) {
            if (!busy[static_cast<std::size_t>(by) * cols + bx])
                continue;
            int neighbours = 0;
            for (int ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny)
                for (int nx = std::max(0, bx - 1); nx <= std::min(cols - 1, bx + 1); ++nx)
                    neighbours += busy[static_cast<std::size_t>(ny) * cols + nx];
            // The sum counts the block itself.
            if (neighbours - 1 < 2)
                continue;
            ++count;
            if (first < 0)
                first = bx;
            last = bx;
        }
        if (first < 0)
            continue;
        // Only a row's outermost blocks can touch the hull, so their outer corners suffice. With
        // blocks of 8 pixels, first 2 and last 5 give x = 16 and 48.
        const double top = by * block, bottom = (by + 1) * block;
        points.push_back({static_cast<double>(first * block), top});
        points.push_back({static_cast<double>(first * block), bottom});
        points.push_back({static_cast<double>((last + 1) * block), top});
        points.push_back({static_cast<double>((last + 1) * block), bottom});
    }
    if (count < search.min_blocks)
        return std::nullopt;
    const std::vector<PointF> hull = convex_hull(std::move(points));
    if (hull.size() < 4)
        return std::nullopt;

    const std::optional<Quad> quad = enclosing_quad(hull);
    if (!quad)
        return std::nullopt;
    if (!thick_enough(*quad, search.min_thickness))
        return std::nullopt;
    return quad;
}

bool thick_enough(const Quad& quad, double min_thickness) {
    auto length = [&](int i) {
        const PointF p = quad[i], q = quad[(i + 1) % 4];
        return std::hypot(p.x - q.x, p.y - q.y);
    };
    // Each pair of opposite sides counts by its shorter one. Sides 100, 20, 90, 30 give 90 and 20,
    // too thin for a limit of 0.25 (22.5).
    const double across = std::min(length(0), length(2)), along = std::min(length(1), length(3));
    return !(std::min(across, along) < min_thickness * std::max(across, along));
}

GreyImage straighten_quad(const GreyImage& image, int row_stride, const Quad& quad, int side,
                          int margin, ByteBuffer& out) {
    constexpr std::uint8_t kOutside = 200;
    const int size = side + 2 * margin;
    if (side <= 0 || margin < 0 || image.width < 2 || image.height < 2)
        return {};
    const std::size_t stride = static_cast<std::size_t>(row_stride > 0 ? row_stride : image.width);
    // The square (0, 0) (1, 0) (1, 1) (0, 1) onto the quad's corners in
    // order (Heckbert's closed form).
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    // Both are 0 for a parallelogram; g and h then stay 0 and the mapping is affine, without
    // perspective.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    if (std::abs(sx) > 1e-9 || std::abs(sy) > 1e-9) {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        // Corners 1, 2 and 3 lie in line, so no homography exists.
        if (std::abs(den) < 1e-9)
            return {};
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    // At (1, 0) x becomes (a + c) / (g + 1) = x1, as it should.
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;

    // The returned image points into `out`, so it lasts only as long as that buffer is left alone.
    std::uint8_t* dst =
        out.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int j = 0; j < size; ++j) {
        // Border pixels fall outside 0 to 1 and so show the symbol's surroundings. With side 100
        // and margin 10, j = 10 gives 0.005 and j = 0 gives -0.095.
        const double v = (j + 0.5 - margin) / side;
        for (int i = 0; i < size; ++i) {
            const double u = (i + 0.5 - margin) / side;
            const double w = g * u + h * v + 1;
            std::uint8_t value = kOutside;
            // At or below 0 the point lies on or past the horizon of the perspective, where the
            // division would give a false place.
            if (w > 1e-6) {
                // Pixel centres lie at half pixels.
                const double x = (a * u + b * v + c) / w - 0.5, y = (d * u + e * v + f) / w - 0.5;
                // The strict upper bounds keep the right and lower neighbours inside the image; x
                // >= 0 makes the cast round down.
                if (x >= 0 && y >= 0 && x < image.width - 1 && y < image.height - 1) {
                    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                    const double fx = x - ix, fy = y - iy;
                    const std::uint8_t* p =
                        image.pixels + static_cast<std::size_t>(iy) * stride + ix;
                    const double top = p[0] * (1 - fx) + p[1] * fx;
                    const double bottom = p[stride] * (1 - fx) + p[stride + 1] * fx;
                    value = static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
                }
            }
            dst[static_cast<std::size_t>(j) * size + i] = value;
        }
    }
    return {dst, size, size};
}

} // namespace plotwell
