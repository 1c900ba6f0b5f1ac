#pragma once
// A matrix symbol seen at a slant (a label turned away from the camera) is a
// four-cornered shape, not a square: zxing-cpp's detectors follow a few
// degrees of perspective only. Its corners are found in a cut-out from the
// busy part of the picture (where ink and paper meet in small patches), and
// the cut-out is warped so that they become a square again.

#include <array>
#include <optional>
#include <vector>

#include "barcodes/recipe.h"
#include "imaging/byte_buffer.h"
#include "imaging/grey_transform.h"

namespace plotwell {

// Four corners in pixel coordinates, in order round the shape.
using Quad = std::array<PointF, 4>;

// The convex hull of `points` (Andrew's monotone chain), counter-clockwise in
// a y-up frame.
std::vector<PointF> convex_hull(std::vector<PointF> points);

// A four-sided polygon round a convex hull: while it has more sides, the
// side whose removal adds the least area goes (its neighbours extended to
// where they meet). Chopped corners (a symbol's outline is ragged where its
// corner modules are light) come back. Corners clockwise as seen (y down);
// nullopt when no four-sided polygon is left.
std::optional<Quad> enclosing_quad(std::vector<PointF> poly);

// Whether `quad` is thick enough for a symbol rather than a bar or an edge:
// both pairs of opposite sides at least `min_thickness` of the longer ones
// apart.
bool thick_enough(const Quad& quad, double min_thickness);

// The corners of the busiest patch in `image` (rows `row_stride` bytes
// apart; 0 = packed): blocks whose darkest and lightest pixels lie far apart
// against the whole image's range, their convex hull, and the four-sided
// polygon round it that adds the least area (its chopped corners extended).
// nullopt when too few blocks are busy or the shape is too thin (`search`).
std::optional<Quad> symbol_corners(const GreyImage& image, int row_stride = 0,
                                   const CornerSearch& search = reading_recipe().corner_search);

// The image warped so that `quad` becomes a `side` x `side` square with a
// `margin` pixels wide border of what lies round it (its quiet zone), by the
// homography that takes the square's corners to the quad's, bilinear; points
// outside the source are light grey.
GreyImage straighten_quad(const GreyImage& image, int row_stride, const Quad& quad, int side,
                          int margin, ByteBuffer& out);

} // namespace plotwell
