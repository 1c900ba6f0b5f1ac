/*
 * Finds a tilted PDF417 symbol by its start and stop patterns and reads it from a copy turned
 * straight. find_pdf417 splits sampled rows into dark and light runs, matches them against both
 * patterns and fits a line through the hits of each; the slope gives the tilt. Pdf417Upright::read
 * runs it on a square of the photo round a candidate, shifts the result back to photo pixels, cuts
 * that box out turned and hands it to read_matrix_codes. Boxes that gave a symbol stay in
 * read_boxes_ between calls, and later candidates centred in them are skipped.
 */
#include "barcodes/pdf417_upright.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "barcodes/zxing_reader.h"

namespace plotwell {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Widths in modules, bar first: the start pattern (17 modules) and the stop
// pattern (18, its last bar one module wide).
constexpr std::array<int, 8> kStart = {8, 1, 1, 1, 1, 1, 1, 3};
constexpr std::array<int, 9> kStop = {7, 1, 1, 3, 1, 1, 1, 2, 1};
// The middle of a pattern matched on one row, in pixels of the searched image, and its module's
// width in pixels.
struct Hit {
    double x, y, module;
};

// Where `pattern` (bar first) starts on run `first` of `runs` (alternating
// dark and light, dark first at even indices): the middle of the pattern
// and its module, or nothing.
template <std::size_t N>
bool matches(const std::vector<int>& runs, std::size_t first, const std::array<int, N>& pattern,
             const Pdf417Limits& limits, double& module) {
    if (first + N > runs.size())
        return false;
    int total = 0, modules = 0;
    for (std::size_t i = 0; i < N; ++i) {
        total += runs[first + i];
        modules += pattern[i];
    }
    // The module comes from the whole pattern's width, so one blurred edge hardly shifts it: a
    // start pattern 34 pixels wide gives 34 / 17 = 2, and its first bar should then be near 8 * 2
    // = 16 pixels.
    module = static_cast<double>(total) / modules;
    if (module < limits.min_module)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (std::abs(runs[first + i] - pattern[i] * module) > limits.run_tolerance * module)
            return false;
    return true;
}

// The slope dx/dy of the line through most of `hits` (least squares, then
// again over those within limits.in_line_modules of it); nullopt with too
// few in line. Those not in line are dropped from `hits`.
std::optional<double> slope(std::vector<Hit>& hits, const Pdf417Limits& limits) {
    if (hits.size() < static_cast<std::size_t>(limits.min_rows))
        return std::nullopt;
    std::vector<bool> used(hits.size(), true);
    double a = 0, b = 0;
    // Each round fits the hits in use, then judges all of them anew, so one dropped after a poor
    // first fit can come back. x is fitted as a function of y because an upright symbol's patterns
    // are vertical, where dy/dx would be infinite.
    for (int round = 0; round < 3; ++round) {
        double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (used[i]) {
                n += 1;
                sy += hits[i].y;
                sx += hits[i].x;
                syy += hits[i].y * hits[i].y;
                sxy += hits[i].x * hits[i].y;
            }
        const double den = n * syy - sy * sy;
        // den is zero when the hits all lie on one row, which gives no direction.
        if (n < limits.min_rows || den <= 0)
            return std::nullopt;
        a = (n * sxy - sx * sy) / den;
        b = (sx - a * sy) / n;
        // Distance across the line, in modules of each hit.
        for (std::size_t i = 0; i < hits.size(); ++i)
            used[i] = std::abs(hits[i].x - (a * hits[i].y + b)) / std::sqrt(1 + a * a) <=
                      limits.in_line_modules * hits[i].module;
    }
    // The last round chose its hits after its own check, so they are counted once more.
    if (std::count(used.begin(), used.end(), true) < limits.min_rows)
        return std::nullopt;
    std::vector<Hit> in_line;
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (used[i])
            in_line.push_back(hits[i]);
    hits = std::move(in_line);
    return a;
}

} // namespace

std::optional<Pdf417Pose> find_pdf417(const GreyImage& image, int row_stride,
                                      const Pdf417Limits& limits) {
    if (image.width < limits.min_search_side || image.height < limits.min_search_side)
        return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(row_stride > 0 ? row_stride : image.width);
    std::array<std::size_t, 256> histogram{};
    for (int y = 0; y < image.height; y += limits.row_step)
        for (int x = 0; x < image.width; ++x)
            ++histogram[image.pixels[static_cast<std::size_t>(y) * stride + x]];
    std::size_t count = 0;
    for (const std::size_t h : histogram)
        count += h;
    // Passes over the extreme pixels at both ends, so that a few specks or glints don't set the
    // threshold. With 10000 samples and a share of 0.01, dark stops at the first level by which
    // more than 100 pixels have been counted.
    const auto tail = static_cast<std::size_t>(limits.range_tail * static_cast<double>(count));
    int dark = 0, light = 255;
    for (std::size_t seen = 0; dark < 255 && (seen += histogram[dark]) <= tail;)
        ++dark;
    for (std::size_t seen = 0; light > 0 && (seen += histogram[light]) <= tail;)
        --light;
    if (light - dark < limits.min_range)
        return std::nullopt;
    const int middle = (dark + light) / 2;

    std::vector<Hit> starts, stops;
    std::vector<int> runs, run_x; // widths, dark first; where each begins
    for (int y = 0; y < image.height; y += limits.row_step) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * stride;
        runs.clear();
        run_x.clear();
        int x = 0;
        // Skipping the light start of the row makes runs[0] dark; as runs alternate, even indices
        // are then dark. A row with no dark pixel leaves runs empty.
        while (x < image.width && row[x] >= middle)
            ++x;
        while (x < image.width) {
            const bool is_dark = row[x] < middle;
            const int from = x;
            while (x < image.width && (row[x] < middle) == is_dark)
                ++x;
            runs.push_back(x - from);
            run_x.push_back(from);
        }
        // Dark runs at even indices.
        for (std::size_t i = 0; i < runs.size(); i += 2) {
            double module = 0;
            // 8.5 and 9 are half of the patterns' 17 and 18 modules: a start pattern beginning at
            // x = 100 with a module of 2 has its middle at 117.
            if (matches(runs, i, kStart, limits, module))
                starts.push_back({run_x[i] + 8.5 * module, y + 0.5, module});
            else if (matches(runs, i, kStop, limits, module))
                stops.push_back({run_x[i] + 9 * module, y + 0.5, module});
        }
    }
    const std::optional<double> by_starts = slope(starts, limits), by_stops = slope(stops, limits);
    // slope has cut each fitted list down to its hits in line, so the sizes compare how well each
    // line is supported; a tie goes to the starts.
    const bool starts_lead = by_starts && (!by_stops || starts.size() >= stops.size());
    if (!by_starts && !by_stops)
        return std::nullopt;
    const double a = starts_lead ? *by_starts : *by_stops;
    // The box round both patterns' hits in line (those of the other
    // pattern only when they have a line of their own).
    double left = image.width, right = 0, top = image.height, bottom = 0, modules = 0;
    int hits = 0;
    for (const std::vector<Hit>* found : {&starts, &stops}) {
        // slope leaves the hits unfiltered when it returns nullopt, so strays would widen the box.
        if ((found == &starts && !by_starts) || (found == &stops && !by_stops))
            continue;
        for (const Hit& h : *found) {
            left = std::min(left, h.x);
            right = std::max(right, h.x);
            top = std::min(top, h.y);
            bottom = std::max(bottom, h.y);
            modules += h.module;
            ++hits;
        }
    }
    Pdf417Pose pose;
    // A column of cut_out_turned's result runs along (-sin, cos) of the angle, so its dx/dy is
    // -tan(degrees); the minus sign makes it follow the pattern. A slope of 0.1 gives about -5.7
    // degrees.
    pose.degrees = -std::atan(a) * 180 / kPi;
    // Spans the middles of the patterns, not their outer edges, which the caller's margin has to
    // make up for.
    pose.patterns = {static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(right - left) + 1, static_cast<int>(bottom - top) + 1};
    pose.module = modules / hits;
    return pose;
}

std::vector<FoundSymbol> Pdf417Upright::read(const GreyImage& photo, const BarRegion& region,
                                             const Pdf417Limits& limits) {
    for (const MatrixRegion& done : read_boxes_)
        if (region.centre.x >= done.x && region.centre.x < done.x + done.width &&
            region.centre.y >= done.y && region.centre.y < done.y + done.height)
            return {};
    // A square box round the candidate, within the photo.
    auto box_round = [&](double cx, double cy, double extent) {
        // Capping the side by the photo keeps clamp's upper bounds from going negative. Near an
        // edge the box is moved, not shrunk: in a photo 1000 pixels wide, a side of 400 round cx =
        // 100 starts at 0, not -100.
        const int side = std::min({static_cast<int>(extent), photo.width, photo.height});
        const int x = std::clamp(static_cast<int>(cx) - side / 2, 0, photo.width - side);
        const int y = std::clamp(static_cast<int>(cy) - side / 2, 0, photo.height - side);
        return MatrixRegion{x, y, side, side};
    };
    const MatrixRegion search =
        box_round(region.centre.x, region.centre.y,
                  std::max(limits.search_growth * std::max(region.length, region.breadth),
                           static_cast<double>(std::min(photo.width, photo.height))));
    if (search.width < limits.min_search_side)
        return {};
    // Borrows the photo's pixels without a copy, so its rows are photo.width bytes apart, not
    // search.width; find_pdf417 must be given that stride.
    const GreyImage view{photo.pixels + static_cast<std::size_t>(search.y) * photo.width + search.x,
                         search.width, search.height};
    const std::optional<Pdf417Pose> pose = find_pdf417(view, photo.width, limits);
    if (!pose || std::abs(pose->degrees) < limits.min_turn_degrees)
        return {};
    const MatrixRegion& p = pose->patterns;
    // The pose is in the view's pixels, hence the added search.x and search.y.
    const MatrixRegion box =
        box_round(search.x + p.x + p.width / 2.0, search.y + p.y + p.height / 2.0,
                  std::max(p.width, p.height) + 2 * limits.margin_modules * pose->module);
    // At least 1, so the cut is never enlarged; a box 3000 wide with a max_box_side of 1500 is
    // sampled every 2 pixels.
    const double step = std::max(1.0, static_cast<double>(box.width) / limits.max_box_side);
    const GreyImage upright = cut_out_turned(photo, box, pose->degrees, step, upright_);
    // Resampled pixels: no Micro QR (zxing_reader.h); PDF417 is among the
    // matrix formats.
    std::vector<FoundSymbol> symbols =
        read_matrix_codes(upright, 0, {.qr_code = false, .downscale = true, .micro_qr = false});
    // A box that gave nothing isn't kept, so another candidate inside it still gets its own try.
    if (!symbols.empty())
        read_boxes_.push_back(box);
    return symbols;
}

// Touches the pixel buffer alone: read_boxes_ stays, so candidates in boxes already read are still
// skipped afterwards.
void Pdf417Upright::trim(std::size_t keep) {
    upright_.trim(keep);
}

} // namespace plotwell
