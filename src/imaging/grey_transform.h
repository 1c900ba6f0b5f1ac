#pragma once
// Shrunk, turned and cut-out copies of a grey image, written into reused
// buffers.

#include "imaging/byte_buffer.h"

namespace plotwell {

// Each output pixel is the rounded mean of a `factor` x `factor` block; rows
// and columns that do not fill a whole block are left out.
GreyImage shrink_box(const GreyImage& source, int factor, ByteBuffer& out);

// A point or a step in source pixel coordinates (pixel centres at integers).
struct PointF {
    double x = 0;
    double y = 0;
};

// A width x height image whose pixel (i, j) is `source` at origin + i * step_x
// + j * step_y, bilinear; points outside the source are mid grey.
GreyImage sample_grid(const GreyImage& source, int width, int height, PointF origin, PointF step_x,
                      PointF step_y, ByteBuffer& out);

// The canvas that turn_image makes for a width x height image.
struct Size {
    int width = 0;
    int height = 0;
};
Size turned_size(int width, int height, double degrees);

// The image turned by `degrees` about its centre (counter-clockwise as seen,
// with y pointing down) on a canvas just large enough to hold all of it.
GreyImage turn_image(const GreyImage& source, double degrees, ByteBuffer& out);

} // namespace plotwell

namespace plotwell {

// The image twice as wide and high, bilinear: small modules gain the pixels
// that the readers' edge finders need.
GreyImage upscale_2x(const GreyImage& source, ByteBuffer& out);

// The image `factor` times as wide and high (rounded down), bilinear.
GreyImage upscale(const GreyImage& source, double factor, ByteBuffer& out);

// The image with its grey levels stretched so that the darkest and lightest
// `tail` share of pixels (each) reach 0 and 255: low contrast and glare-dimmed
// bars get the full range.
GreyImage stretch_contrast(const GreyImage& source, ByteBuffer& out, double tail = 0.01);

// The same stretch with the darkest and lightest levels taken from the middle
// half of the image (in both directions) only: a faint label whose cut-out
// also holds white paper or a dark desk beside it gets the full range for its
// own bars.
GreyImage stretch_contrast_middle(const GreyImage& source, ByteBuffer& out, double tail = 0.01);

// Each pixel's difference from the mean of the (2 * `radius` + 1)^2 square
// round it, `gain` times, about mid grey: faint print, fewer grey levels
// apart than the readers' binarisers ask for, gets a usable range, while
// large steps (paper edges) only clip.
GreyImage boost_local_contrast(const GreyImage& source, ByteBuffer& out, int radius = 16,
                               double gain = 4.0);

// An upright cut-out of bars wrapped round a cylinder whose axis runs along
// the bars, unrolled flat: the cut-out's width is taken as the visible part
// of the cylinder from `degrees` left of the nearest line to `degrees` right
// of it, and each output column shows the point at its arc length. The bars
// near the sides, squeezed by the curve, get their widths back.
GreyImage unroll_cylinder(const GreyImage& source, double degrees, ByteBuffer& out);

// The image inside a border `margin` pixels wide of its own paper grey (the
// level that a `light_share` of its pixels reach): a symbol cut out to the
// edges of its ink gets back the quiet zone that the readers look for.
GreyImage add_paper_margin(const GreyImage& source, int margin, ByteBuffer& out,
                           double light_share = 0.1);

// A sharpened copy (unsharp mask over a 3 x 3 box, `amount` times the
// detail added): blurred module edges get their steps back.
GreyImage sharpen(const GreyImage& source, ByteBuffer& out, double amount = 1.5);

// An upright cut-out of bars (bars run top to bottom) with blur undone across
// them: each pixel the mean of `rows` pixels down its column (noise averages
// out along a bar), then sharpened along its row against the mean of the
// 2 * `radius` + 1 pixels round it, `amount` times the detail added. Bars
// blurred over more than the 3 x 3 of sharpen get their edges back.
GreyImage sharpen_across_bars(const GreyImage& source, ByteBuffer& out, int radius = 3,
                              int rows = 5, double amount = 2.0);

} // namespace plotwell
