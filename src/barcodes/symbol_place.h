#pragma once
// Where a symbol lies in a photo. The readers give the outline of what they
// read in the pixels of the image they read (a shrunk, turned or cut-out
// copy); the passes map it back into the photo's pixels, so that two texts
// read in different copies can be told to come from one symbol or from two.

#include <array>
#include <vector>

#include "imaging/grey_transform.h"

namespace plotwell {

// A projective map of image points (pixel centres at integers) to photo
// points: the copies made by sample_grid (turned, cut out, up-scaled) and
// shrink_box are affine, straightened ones projective.
class PlaceMap {
public:
    // Leaves points where they are.
    PlaceMap() = default;

    // The map of a copy made by sample_grid: its pixel (i, j) shows the
    // source at origin + i * step_x + j * step_y.
    static PlaceMap grid(PointF origin, PointF step_x, PointF step_y);
    // The map of a copy shrunk by shrink_box with `factor`: its pixel i is the
    // mean of source pixels i * factor to i * factor + factor - 1.
    static PlaceMap shrunk(int factor);

    // This map, then `outer`: from a copy of a copy to what `outer` maps to.
    PlaceMap then(const PlaceMap& outer) const;

    PointF operator()(PointF point) const;
    std::vector<PointF> operator()(const std::vector<PointF>& points) const;

private:
    // Row-major 3 x 3: (x, y, 1) -> (x', y', w), divided by w.
    std::array<double, 9> m_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The maps of turn_image's and upscale's (and upscale_2x's) copies.
PlaceMap turned_map(int width, int height, double degrees);
PlaceMap upscaled_map(double factor);

// The box round a symbol's points.
struct PlaceBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};
PlaceBox box_of(const std::vector<PointF>& points);

// Whether two outlines (each a symbol's points in one image's pixels) show
// one symbol: the middle of the smaller one lies on the larger one, its
// convex hull, or within a twentieth of the larger one's extent from it (a
// linear symbol read along a few rows has a thin outline). Two labels side
// by side or stacked apart, as asset labels carry a serial and a part
// number, never are. False when either outline is empty.
bool same_place(const std::vector<PointF>& a, const std::vector<PointF>& b);

// Whether `point` lies on the symbol of `outline`: on its convex hull or
// within a twentieth of its extent from it. False for an empty outline.
bool lies_on(const std::vector<PointF>& outline, PointF point);

} // namespace plotwell
