/*
 * Carries symbol outlines from the pixels of a copied image back to those of the photo and judges
 * whether they lie on one spot. Each copying step is a 3 x 3 matrix, and then() chains them,
 * innermost copy first. same_place and lies_on compare points by convex hull, with a reach that
 * grows with the outline's extent, so both of their arguments must be in the same image's pixels.
 */
#include "barcodes/symbol_place.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "barcodes/quad_straighten.h"

namespace plotwell {

PlaceMap PlaceMap::grid(PointF origin, PointF step_x, PointF step_y) {
    PlaceMap map;
    map.m_ = {step_x.x, step_y.x, origin.x, step_x.y, step_y.y, origin.y, 0, 0, 1};
    return map;
}

PlaceMap PlaceMap::shrunk(int factor) {
    const double f = std::max(factor, 1);
    // A shrunk pixel sits at the middle of its block: with factor 4, pixel 0 averages source
    // pixels 0 to 3 and lies at 1.5, pixel 1 at 5.5. A factor below 1 counts as 1 and gives the
    // identity.
    return grid({(f - 1) / 2, (f - 1) / 2}, {f, 0}, {0, f});
}

PlaceMap PlaceMap::then(const PlaceMap& outer) const {
    PlaceMap product;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            // outer's matrix stands on the left, so this map acts on the point first; swapped, the
            // steps would run in the wrong order.
            for (int k = 0; k < 3; ++k)
                sum += outer.m_[static_cast<std::size_t>(r * 3 + k)] *
                       m_[static_cast<std::size_t>(k * 3 + c)];
            product.m_[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    return product;
}

PointF PlaceMap::operator()(PointF p) const {
    const double x = m_[0] * p.x + m_[1] * p.y + m_[2];
    const double y = m_[3] * p.x + m_[4] * p.y + m_[5];
    const double w = m_[6] * p.x + m_[7] * p.y + m_[8];
    // A point with w near 0 has no finite image; it is returned undivided so that no division by
    // zero reaches the outlines.
    if (std::abs(w) < 1e-12)
        return {x, y};
    return {x / w, y / w};
}

std::vector<PointF> PlaceMap::operator()(const std::vector<PointF>& points) const {
    std::vector<PointF> mapped;
    mapped.reserve(points.size());
    for (const PointF& p : points)
        mapped.push_back((*this)(p));
    return mapped;
}

PlaceMap turned_map(int width, int height, double degrees) {
    // As turn_image samples its canvas.
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const auto [w, h] = turned_size(width, height, degrees);
    // The offset of canvas pixel 0's centre from the canvas centre is turned, then added to the
    // source's centre; the last 0.5 goes back to pixel centres at integers. At 0 degrees, with w
    // equal to width, the origin's x comes to 0.
    const double dx0 = 0.5 - w / 2.0, dy0 = 0.5 - h / 2.0;
    return PlaceMap::grid(
        {dx0 * c - dy0 * s + width / 2.0 - 0.5, dx0 * s + dy0 * c + height / 2.0 - 0.5}, {c, s},
        {-s, c});
}

PlaceMap upscaled_map(double factor) {
    // With factor 2, step is 0.5 and pixels 0 and 1 lie at -0.25 and 0.25, both within source
    // pixel 0. factor must not be 0.
    const double step = 1 / factor;
    return PlaceMap::grid({step / 2 - 0.5, step / 2 - 0.5}, {step, 0}, {0, step});
}

PlaceBox box_of(const std::vector<PointF>& points) {
    if (points.empty())
        return {};
    PlaceBox box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const PointF& p : points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

namespace {

double distance_to_segment(PointF p, PointF a, PointF b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The distance from `p` to the convex polygon `hull` (convex_hull's order);
// 0 inside it.
double distance_to_hull(PointF p, const std::vector<PointF>& hull) {
    if (hull.size() == 1)
        return std::hypot(p.x - hull[0].x, p.y - hull[0].y);
    // Two points enclose nothing, so such a hull gives the distance to its segment.
    bool inside = hull.size() >= 3;
    double nearest = HUGE_VAL;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const PointF a = hull[i], b = hull[(i + 1) % hull.size()];
        // convex_hull turns one way throughout: inside is on one side of
        // every edge (either sign, whatever the frame).
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross < 0)
            inside = false;
        nearest = std::min(nearest, distance_to_segment(p, a, b));
    }
    return inside ? 0 : nearest;
}

double extent(const PlaceBox& box) {
    return std::hypot(box.width(), box.height());
}

// How far from a symbol's outline a point still lies on it: a twentieth of
// the outline's extent, two pixels at least.
constexpr double kReachShare = 0.05;
constexpr double kMinReach = 2;

} // namespace

bool lies_on(const std::vector<PointF>& outline, PointF point) {
    if (outline.empty())
        return false;
    // The floor of 2 pixels holds up to an extent of 40; above that the share does, such as 25
    // pixels for an extent of 500.
    const double reach = std::max(kMinReach, kReachShare * extent(box_of(outline)));
    return distance_to_hull(point, convex_hull(outline)) <= reach;
}

bool same_place(const std::vector<PointF>& a, const std::vector<PointF>& b) {
    if (a.empty() || b.empty())
        return false;
    const PlaceBox box_a = box_of(a), box_b = box_of(b);
    // Extent is the box's diagonal, not its area, so a long thin linear symbol still ranks by its
    // length.
    const bool a_larger = extent(box_a) >= extent(box_b);
    const std::vector<PointF>& larger = a_larger ? a : b;
    const PlaceBox& small = a_larger ? box_b : box_a;
    const PointF middle{(small.left + small.right) / 2, (small.top + small.bottom) / 2};
    const double reach = std::max(kMinReach, kReachShare * extent(a_larger ? box_a : box_b));
    return distance_to_hull(middle, convex_hull(larger)) <= reach;
}

} // namespace plotwell
