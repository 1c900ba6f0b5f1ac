#pragma once
// Shrunk, turned and cut-out copies of a grey image, written into reused
// buffers.

#include "photos/byte_buffer.h"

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
