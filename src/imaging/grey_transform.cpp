/*
 * Makes changed copies of 8-bit grey images: shrunk, resampled, stretched in contrast, sharpened,
 * unrolled or framed. No state is kept between calls. A result is written into the caller's
 * ByteBuffer and returned as a view of it, so it lasts only until that buffer is written, grown or
 * freed again. The source must not lie in `out`, because reserve may free the old memory before
 * the pixels are read. Turning and upscaling only work out an origin and two steps and leave the
 * pixels to sample_grid, and both contrast stretches share stretch_by.
 */
#include "imaging/grey_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace plotwell {

// `factor` must be at least 1. A 5 x 7 image shrunk by 2 becomes 2 x 3: the fifth column and the
// seventh row are dropped.
GreyImage shrink_box(const GreyImage& source, int factor, ByteBuffer& out) {
    const int w = source.width / factor;
    const int h = source.height / factor;
    std::uint8_t* dst = out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const unsigned area = static_cast<unsigned>(factor * factor);
    const std::size_t stride = static_cast<std::size_t>(source.width);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* top = source.pixels + static_cast<std::size_t>(y) * factor * stride;
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        // The common halving without the inner loops. It rounds like the general path: a block
        // summing to 43 gives (43 + 2) >> 2 = 11.
        if (factor == 2) {
            const std::uint8_t* bottom = top + stride;
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<std::uint8_t>(
                    (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2u) >> 2);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t* p = source.pixels +
                                        (static_cast<std::size_t>(y) * factor + dy) * stride +
                                        static_cast<std::size_t>(x) * factor;
                for (int dx = 0; dx < factor; ++dx)
                    sum += p[dx];
            }
            // Adding half the area rounds to the nearest level: with factor 3, a sum of 50 gives
            // (50 + 4) / 9 = 6, where plain division would give 5.
            row[x] = static_cast<std::uint8_t>((sum + area / 2) / area);
        }
    }
    return {dst, w, h};
}

GreyImage sample_grid(const GreyImage& source, int width, int height, PointF origin, PointF step_x,
                      PointF step_y, ByteBuffer& out) {
    constexpr std::uint8_t kOutside = 128;
    // Fixed point with 16 fraction bits; the last 8 weigh the neighbours.
    constexpr int kFrac = 16;
    // A position of 1.25 is held as 81920: shifted right by 16 it gives pixel 1, and the remainder
    // 16384 >> 8 gives weight 64 for the right neighbour and 192 for pixel 1.
    constexpr double kOne = 1 << kFrac;
    constexpr std::int64_t kMask = (1 << kFrac) - 1;
    std::uint8_t* dst =
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The step is rounded once and then added per column, so a position drifts by at most 1/131072
    // pixel a column, about 0.03 pixel after 4000. Row starts are worked out afresh from the
    // doubles, so the drift does not build up from row to row.
    const std::int64_t du = std::llround(step_x.x * kOne), dv = std::llround(step_x.y * kOne);
    // A sample needs its right and lower neighbours inside the source.
    const std::int64_t max_u = static_cast<std::int64_t>(source.width - 1) << kFrac;
    const std::int64_t max_v = static_cast<std::int64_t>(source.height - 1) << kFrac;
    const std::size_t stride = static_cast<std::size_t>(source.width);
    for (int j = 0; j < height; ++j) {
        std::int64_t u = std::llround((origin.x + j * step_y.x) * kOne);
        std::int64_t v = std::llround((origin.y + j * step_y.y) * kOne);
        std::uint8_t* row = dst + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        for (int i = 0; i < width; ++i, u += du, v += dv) {
            // For a source 100 wide, u must lie below 99, so the last pair read is pixels 98 and
            // 99; exactly 99 already counts as outside. A source one pixel wide or high gives
            // nothing but mid grey. The sign test must come before the shifts, whose results are
            // cast to unsigned offsets.
            if (u < 0 || v < 0 || u >= max_u || v >= max_v) {
                row[i] = kOutside;
                continue;
            }
            const std::uint8_t* p = source.pixels + static_cast<std::size_t>(v >> kFrac) * stride +
                                    static_cast<std::size_t>(u >> kFrac);
            const auto fu = static_cast<unsigned>((u & kMask) >> 8);
            const auto fv = static_cast<unsigned>((v & kMask) >> 8);
            const unsigned top = p[0] * (256 - fu) + p[1] * fu;
            const unsigned bottom = p[stride] * (256 - fu) + p[stride + 1] * fu;
            // The weights of the four pixels add up to 256 * 256 = 65536, so 32768 is one half and
            // the shift divides; the result cannot pass 255.
            row[i] = static_cast<std::uint8_t>((top * (256 - fv) + bottom * fv + 32768u) >> 16);
        }
    }
    return {dst, width, height};
}

Size turned_size(int width, int height, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    // Absolute values make the size the same whichever way and into whichever quadrant the image
    // is turned.
    const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    // At 90 degrees the computed cosine is a tiny number, not 0, and ceil could turn a height of
    // 3000 into a width of 3001. Taking off 1e-6 first absorbs such rounding errors.
    return {static_cast<int>(std::ceil(width * c + height * s - 1e-6)),
            static_cast<int>(std::ceil(width * s + height * c - 1e-6))};
}

GreyImage turn_image(const GreyImage& source, double degrees, ByteBuffer& out) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double sw = source.width, sh = source.height;
    const auto [w, h] = turned_size(source.width, source.height, degrees);
    // Output pixel centre (dx, dy) from the canvas centre shows the source
    // point (dx c - dy s, dx s + dy c) from the image centre.
    const double dx0 = 0.5 - w / 2.0, dy0 = 0.5 - h / 2.0;
    // The source point of output pixel (0, 0); the last 0.5 goes from distances measured at the
    // image's edge to coordinates with pixel centres at integers. A 40 x 30 image turned by 90
    // degrees gets a 30 x 40 canvas and the origin (39, 0), its top right corner.
    const PointF origin{dx0 * c - dy0 * s + sw / 2 - 0.5, dx0 * s + dy0 * c + sh / 2 - 0.5};
    return sample_grid(source, w, h, origin, {c, s}, {-s, c}, out);
}

} // namespace plotwell

namespace plotwell {

// The first and last output columns fall at -0.25 and width - 0.75, beyond the outer pixel
// centres, so they come out mid grey, as do the first and last rows.
GreyImage upscale_2x(const GreyImage& source, ByteBuffer& out) {
    // Output pixel centre i shows source point (i + 0.5) / 2 - 0.5.
    return sample_grid(source, 2 * source.width, 2 * source.height, {-0.25, -0.25}, {0.5, 0},
                       {0, 0.5}, out);
}

// `factor` must be above 0. The mid grey rim widens with it: at factor 4 the first two columns
// fall at -0.375 and -0.125, both left of the first pixel centre.
GreyImage upscale(const GreyImage& source, double factor, ByteBuffer& out) {
    // Output pixel centre i shows source point (i + 0.5) / factor - 0.5.
    const double step = 1 / factor;
    return sample_grid(source, static_cast<int>(source.width * factor),
                       static_cast<int>(source.height * factor), {step / 2 - 0.5, step / 2 - 0.5},
                       {step, 0}, {0, step}, out);
}

namespace {

// The image with the levels from `low` to `high` stretched to 0 to 255, where
// the darkest and lightest `tail` share of the pixels of the rectangle from
// (x0, y0) to (x1, y1) (exclusive) lie outside them.
GreyImage stretch_by(const GreyImage& source, ByteBuffer& out, double tail, int x0, int y0, int x1,
                     int y1) {
    const std::size_t count =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    std::uint8_t* dst = out.reserve(count);
    // Only the rectangle is counted, but the table made from it is applied to the whole image.
    std::size_t histogram[256] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ++histogram[source.pixels[static_cast<std::size_t>(y) * source.width + x]];
    const auto counted = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0);
    // Rounded down, so a small rectangle may have a cut of 0; low and high are then the darkest
    // and lightest levels present in it.
    const auto cut = static_cast<std::size_t>(tail * static_cast<double>(counted));
    int low = 0, high = 255;
    // Stops at the first level that would take the count past the cut. With a cut of 100, 80
    // pixels below level 60 and 50 at it, 80 + 50 passes 100 and low is 60. The loop for high
    // mirrors this from 255 down.
    for (std::size_t seen = 0; low < 255 && seen + histogram[low] <= cut; ++low)
        seen += histogram[low];
    for (std::size_t seen = 0; high > 0 && seen + histogram[high] <= cut; --high)
        seen += histogram[high];
    std::uint8_t table[256];
    // With low 60 and high 180, level 90 becomes 30 * 255 / 120 = 63, and levels outside the two
    // clamp to 0 or 255. When the two meet or cross, as in a flat image, levels are kept as they
    // are, which also avoids dividing by 0.
    for (int v = 0; v < 256; ++v)
        table[v] =
            high <= low
                ? static_cast<std::uint8_t>(v)
                : static_cast<std::uint8_t>(std::clamp((v - low) * 255 / (high - low), 0, 255));
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = table[source.pixels[i]];
    return {dst, source.width, source.height};
}

} // namespace

GreyImage stretch_contrast(const GreyImage& source, ByteBuffer& out, double tail) {
    return stretch_by(source, out, tail, 0, 0, source.width, source.height);
}

GreyImage stretch_contrast_middle(const GreyImage& source, ByteBuffer& out, double tail) {
    if (source.width < 4 || source.height < 4)
        return stretch_contrast(source, out, tail);
    // A 100 x 40 image is measured over columns 25 to 74 and rows 10 to 29.
    return stretch_by(source, out, tail, source.width / 4, source.height / 4,
                      source.width - source.width / 4, source.height - source.height / 4);
}

GreyImage unroll_cylinder(const GreyImage& source, double degrees, ByteBuffer& out) {
    const double reach = degrees * std::numbers::pi / 180;
    // Two columns are needed because a sample blends a pixel with its right neighbour. The angle
    // must stay below a quarter turn, beyond which the surface faces away from the viewer.
    if (source.width < 2 || source.height <= 0 || reach <= 0 || reach >= std::numbers::pi / 2)
        return {};
    const double half = source.width / 2.0;
    // Half the width is the radius times the sine of the angle, while the unrolled half is the
    // radius times the angle itself. A cut-out 300 wide at 60 degrees has radius 173.2 and unrolls
    // to 363 columns.
    const double radius = half / std::sin(reach);
    const int width = static_cast<int>(std::lround(2 * radius * reach));
    std::uint8_t* dst =
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(source.height));
    // The mapping is the same for all rows, so the sines are worked out once per column.
    std::vector<int> left(static_cast<std::size_t>(width));
    std::vector<int> weight(static_cast<std::size_t>(width)); // of the right pixel, in 1/256
    for (int u = 0; u < width; ++u) {
        const double arc = u + 0.5 - width / 2.0;
        // Turns the arc length from the middle line back into a source column. At 60 degrees,
        // neighbouring output columns lie about one source pixel apart in the middle but only
        // about half a pixel at the sides, which widens the bars there.
        const double x = std::clamp(half + radius * std::sin(arc / radius) - 0.5, 0.0,
                                    static_cast<double>(source.width - 1));
        // Capped so that left + 1 stays inside the row; at the last pixel centre the weight
        // becomes 256 and the right pixel counts alone.
        left[u] = std::min(static_cast<int>(x), source.width - 2);
        weight[u] = static_cast<int>(std::lround((x - left[u]) * 256));
    }
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.pixels + static_cast<std::size_t>(y) * source.width;
        std::uint8_t* to = dst + static_cast<std::size_t>(y) * width;
        for (int u = 0; u < width; ++u)
            to[u] = static_cast<std::uint8_t>(
                (row[left[u]] * (256 - weight[u]) + row[left[u] + 1] * weight[u] + 128) >> 8);
    }
    return {dst, width, source.height};
}

GreyImage add_paper_margin(const GreyImage& source, int margin, ByteBuffer& out,
                           double light_share) {
    if (source.width <= 0 || source.height <= 0 || margin < 0)
        return {};
    std::size_t histogram[256] = {};
    const std::size_t count =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    for (std::size_t i = 0; i < count; ++i)
        ++histogram[source.pixels[i]];
    const auto lighter = static_cast<std::size_t>(light_share * static_cast<double>(count));
    int paper = 255;
    // `seen` counts the pixels at level `paper` and lighter. Of 1000 pixels with a share of 0.1,
    // if 90 are lighter than 200 and 40 are at 200, the count reaches 130, passes 100 and paper is
    // 200. The test for 0 keeps the index from going below the histogram.
    for (std::size_t seen = histogram[255]; paper > 0 && seen <= lighter;)
        seen += histogram[--paper];
    const int width = source.width + 2 * margin, height = source.height + 2 * margin;
    std::uint8_t* dst =
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::fill(dst, dst + static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
              static_cast<std::uint8_t>(paper));
    // Must follow the fill, which covers the whole canvas, the middle included.
    for (int y = 0; y < source.height; ++y)
        std::copy_n(source.pixels + static_cast<std::size_t>(y) * source.width, source.width,
                    dst + static_cast<std::size_t>(y + margin) * width + margin);
    return {dst, width, height};
}

GreyImage sharpen(const GreyImage& image, ByteBuffer& out, double amount) {
    if (image.width <= 0 || image.height <= 0)
        return {};
    const std::size_t w = static_cast<std::size_t>(image.width);
    std::uint8_t* dst = out.reserve(w * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // Neighbours beyond the edge are replaced by the edge pixel, so there are nine samples
        // everywhere and the divisor 9 holds.
        const int y_up = std::max(0, y - 1), y_down = std::min(image.height - 1, y + 1);
        for (int x = 0; x < image.width; ++x) {
            const int x_left = std::max(0, x - 1), x_right = std::min(image.width - 1, x + 1);
            int sum = 0;
            for (const int ny : {y_up, y, y_down})
                for (const int nx : {x_left, x, x_right})
                    sum += image.pixels[static_cast<std::size_t>(ny) * w + nx];
            const double p = image.pixels[static_cast<std::size_t>(y) * w + x];
            // A pixel of 200 in a box with mean 170 becomes 200 + 1.5 * 30 = 245 at the default
            // amount; in a flat area nothing changes.
            const double value = p + amount * (p - sum / 9.0);
            // The clamp must come before the cast, as converting an out-of-range double to a byte
            // is undefined; the added 0.5 makes the cut-off round to nearest.
            dst[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
        }
    }
    return {dst, image.width, image.height};
}

GreyImage sharpen_across_bars(const GreyImage& image, ByteBuffer& out, int radius, int rows,
                              double amount) {
    if (image.width <= 0 || image.height <= 0)
        return {};
    const int w = image.width;
    // The window is symmetric, so an even count takes one row more: 4 and 5 both give two rows
    // above and two below. A count of 1 or less leaves just the row itself.
    const int half_rows = std::max(rows, 1) / 2;
    std::uint8_t* dst =
        out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(image.height));
    std::vector<double> column_mean(static_cast<std::size_t>(w));
    std::vector<double> prefix(static_cast<std::size_t>(w) + 1);
    for (int y = 0; y < image.height; ++y) {
        const int top = std::max(0, y - half_rows);
        const int bottom = std::min(image.height - 1, y + half_rows);
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int r = top; r <= bottom; ++r)
                sum += image.pixels[static_cast<std::size_t>(r) * w + x];
            column_mean[x] = static_cast<double>(sum) / (bottom - top + 1);
            // prefix[x] is the sum of the column means left of x, with prefix[0] staying 0. The
            // row must be complete before the next loop, which reads ahead by up to `radius`
            // columns.
            prefix[x + 1] = prefix[x] + column_mean[x];
        }
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - radius), right = std::min(w - 1, x + radius);
            // Two lookups give the window's sum whatever the radius. Near the sides the window
            // shrinks and its divisor with it, so borders are not darkened.
            const double around = (prefix[right + 1] - prefix[left]) / (right - left + 1);
            const double value = column_mean[x] + amount * (column_mean[x] - around);
            dst[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
        }
    }
    return {dst, image.width, image.height};
}

GreyImage boost_local_contrast(const GreyImage& source, ByteBuffer& out, int radius, double gain) {
    if (source.width <= 0 || source.height <= 0)
        return {};
    const std::size_t w = static_cast<std::size_t>(source.width);
    const std::size_t h = static_cast<std::size_t>(source.height);
    // Column sums over the current window of rows, slid down the image.
    std::vector<std::uint32_t> columns(w, 0);
    std::vector<std::uint32_t> prefix(w + 1, 0);
    auto add_row = [&](int y, int sign) {
        const std::uint8_t* row = source.pixels + static_cast<std::size_t>(y) * w;
        // A row is taken off only after it was added, so the sums never go below 0.
        for (std::size_t x = 0; x < w; ++x)
            columns[x] = static_cast<std::uint32_t>(static_cast<int>(columns[x]) + sign * row[x]);
    };
    std::uint8_t* dst = out.reserve(w * h);
    const int height = source.height, width = source.width;
    // Loads the rows above row `radius`; the main loop adds that one at y = 0. With radius 16,
    // rows 0 to 15 are loaded here, row 16 joins at y = 0, and row 0 leaves at y = 17, when the
    // window is rows 1 to 33.
    for (int y = 0; y < std::min(radius, height); ++y)
        add_row(y, 1);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            add_row(y + radius, 1);
        if (y - radius - 1 >= 0)
            add_row(y - radius - 1, -1);
        // Must count exactly the rows now held in `columns`, fewer near the top and bottom, or the
        // mean would be off there.
        const int rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
        for (std::size_t x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + columns[x];
        std::uint8_t* to = dst + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - radius), right = std::min(width - 1, x + radius);
            const double mean = static_cast<double>(prefix[right + 1] - prefix[left]) /
                                (static_cast<double>(right - left + 1) * rows);
            // The pixel itself as the mean of its 3 x 3 neighbourhood: the
            // gain raises sensor noise as much as the print.
            const int x0 = std::max(0, x - 1), x1 = std::min(width - 1, x + 1);
            const int y0 = std::max(0, y - 1), y1 = std::min(height - 1, y + 1);
            int sum = 0;
            for (int ny = y0; ny <= y1; ++ny)
                for (int nx = x0; nx <= x1; ++nx)
                    sum += source.pixels[static_cast<std::size_t>(ny) * w + nx];
            // Divides by the pixels actually read: 9 inside, 6 along an edge, 4 in a corner of an
            // image at least two pixels wide and high.
            const double own = static_cast<double>(sum) / ((x1 - x0 + 1) * (y1 - y0 + 1));
            // With gain 4, a spot of 110 in surroundings of 118 becomes 128 - 32 = 96, while a
            // difference of 32 or more on either side reaches the end of the range and clips.
            const double value = 128 + gain * (own - mean);
            to[x] = static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
        }
    }
    return {dst, source.width, source.height};
}

} // namespace plotwell
