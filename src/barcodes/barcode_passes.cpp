/*
 * Reads one photo's symbols by working through a recipe of passes after a first full-size ZBar
 * read. A pass turns the photo into candidates, either the whole picture (shrunk or turned) or
 * cut-outs round likely symbols, and a candidate goes through a list of steps until one of them
 * adds a symbol. Steps hand their copies to the readers, and frame_ carries the map that brings
 * outlines back to photo pixels. Images are views into scratch buffers held by the reader, so a
 * step that rewrites a buffer ends the life of the view before it. Places already read, retry
 * budgets and a pixel count limit the work, and the collected texts are settled at the end.
 */
#include "barcodes/barcode_passes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "barcodes/barcode_reader.h"
#include "barcodes/pdf417_upright.h"
#include "barcodes/quad_straighten.h"
#include "barcodes/symbol_forms.h"
#include "barcodes/symbol_outline.h"
#include "barcodes/zxing_reader.h"
#include "imaging/grey_transform.h"

namespace plotwell {

const std::vector<ScanPass>& extra_scan_passes(bool matrix_reader) {
    return reading_recipe(matrix_reader).passes;
}

MultiPassReader::MultiPassReader() : MultiPassReader(reading_recipe()) {}

namespace {

// Whether a symbol read at a candidate leaves nothing there for other passes
// to read: a text that may be written and needs no other read to stand.
bool settles_candidate(const FoundSymbol& symbol) {
    // An EAN/UPC read therefore does not enter its outline in read_places_, and its place stays
    // open to later passes even when read candidates are skipped.
    return worth_adding(symbol) && !is_ean_upc(symbol);
}

// The rows and columns of `image` inside `area` (the rectangle round a
// symbol's busy blocks, which may take in a paper edge beside it) that hold
// ink: at least `limits.min_pixels` pixels darker than `limits.share` of the
// way from the area's dark end to its light end. A desk or a paper edge is lighter than ink and
// drops out; the symbol's outermost bars, where a cylinder squeezes them,
// are found to the pixel. Empty when the area has no ink.
MatrixRegion ink_rows_and_columns(const GreyImage& image, const MatrixRegion& area,
                                  const InkLimits& limits) {
    // One bin per grey level. The area has to lie wholly inside the image, since nothing below
    // checks bounds; ink_extent clamps it before the call.
    std::size_t histogram[256] = {};
    auto at = [&](int x, int y) {
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    };
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            ++histogram[at(x, y)];
    // The number of pixels passed over at each end of the histogram, so that a few specks do not
    // set the range. With a tail of 0.01, an area of 200 x 100 passes over 200 pixels.
    const auto tail = static_cast<std::size_t>(limits.tail * area.width * area.height);
    int dark = 0, light = 255;
    // Climbs until more than `tail` pixels have been counted. With a tail of 200, 150 pixels at
    // level 0 and 80 at level 1, the count goes 150, then 230, and dark ends at 1. The test on 255
    // keeps the index inside the histogram.
    for (std::size_t seen = histogram[0]; dark < 255 && seen <= tail;)
        seen += histogram[++dark];
    for (std::size_t seen = histogram[255]; light > 0 && seen <= tail;)
        seen += histogram[--light];
    // With dark 20, light 220 and a share of 0.5 the threshold is 120, and only pixels below it
    // count as ink.
    const int ink = dark + static_cast<int>(limits.share * (light - dark));
    std::vector<int> in_column(static_cast<std::size_t>(area.width), 0),
        in_row(static_cast<std::size_t>(area.height), 0);
    // One sweep fills both counts, so rows and columns are judged by the same ink pixels over the
    // whole area, before either side is trimmed.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            if (at(area.x + x, area.y + y) < ink) {
                ++in_column[static_cast<std::size_t>(x)];
                ++in_row[static_cast<std::size_t>(y)];
            }
    // Gives the first index and the length of the stretch between the outermost counts that reach
    // min_pixels; gaps inside it stay in. When none reaches it, `first` runs one past `last` and
    // the length comes out as 0, which the caller takes as no ink.
    auto span = [&limits](const std::vector<int>& counts) {
        int first = 0, last = static_cast<int>(counts.size()) - 1;
        while (first <= last && counts[static_cast<std::size_t>(first)] < limits.min_pixels)
            ++first;
        while (last >= first && counts[static_cast<std::size_t>(last)] < limits.min_pixels)
            --last;
        return std::pair{first, last - first + 1};
    };
    // Plain variables, not structured bindings: the lambda below uses them,
    // and clang (the fuzz build) cannot capture a binding.
    const std::pair<int, int> columns = span(in_column), rows = span(in_row);
    int x = columns.first, width = columns.second;
    const int y = rows.first, height = rows.second;
    if (width <= 0 || height <= 0)
        return {};
    // The outermost bars, squeezed thinner than a pixel by a cylinder's
    // curve, blur to a grey that is still darker than the middle of the
    // range: the ink's side extended over them, by a few pixels at most.
    const int middle = (dark + light) / 2;
    // Looks only at the rows that hold ink, so grey above or below the symbol cannot widen it. A
    // single pixel under the middle is enough.
    auto column_has_grey = [&](int column) {
        for (int r = y; r < y + height; ++r)
            if (at(area.x + column, area.y + r) < middle)
                return true;
        return false;
    };
    // Moving x left and widening by one keeps the right edge where it is. The walk stops at the
    // first column without grey, at the area's edge or after max_grey_columns, and the right side
    // below has the same allowance of its own.
    for (int step = 0; step < limits.max_grey_columns && x > 0 && column_has_grey(x - 1); ++step) {
        --x;
        ++width;
    }
    for (int step = 0;
         step < limits.max_grey_columns && x + width < area.width && column_has_grey(x + width);
         ++step)
        ++width;
    // The counts were taken relative to the area, so its corner is added to get back to image
    // coordinates.
    return {area.x + x, area.y + y, width, height};
}

// The ink round `quad` (in the coordinates of the cut-out `box` of `image`),
// in the coordinates of `image`: the rectangle round its corners, a block of
// the corner search wider each way, trimmed to the rows and columns with ink.
MatrixRegion ink_extent(const Quad& quad, const MatrixRegion& box, const GreyImage& image,
                        const InkLimits& limits) {
    const int slack = limits.slack;
    double left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (const PointF& p : quad) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Rounded outwards, then widened by the slack: with box.x 100, corners from 10.6 to 50.2 and a
    // slack of 8, the sides become 102 and 159. The far sides are clamped from x0 and y0 up, so a
    // width or height cannot turn negative.
    const int x0 = std::clamp(box.x + static_cast<int>(std::floor(left)) - slack, 0, image.width);
    const int y0 = std::clamp(box.y + static_cast<int>(std::floor(top)) - slack, 0, image.height);
    const int x1 = std::clamp(box.x + static_cast<int>(std::ceil(right)) + slack, x0, image.width);
    const int y1 =
        std::clamp(box.y + static_cast<int>(std::ceil(bottom)) + slack, y0, image.height);
    // A quad wholly outside the image is clamped to nothing and gets an empty region.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return ink_rows_and_columns(image, {x0, y0, x1 - x0, y1 - y0}, limits);
}

int longer_side(const GreyImage& image) {
    return std::max(image.width, image.height);
}

// One bit per budget in Candidate::charged, so a candidate can be charged to several budgets
// independently.
unsigned budget_bit(Budget budget) {
    return 1u << static_cast<unsigned>(budget);
}

} // namespace

// Cuts out the slanted or any-tilt stretches of bars that the finder returns and runs the steps on
// them one by one. The finder's order matters: it gives the largest first, and those are the ones
// read when the pixel budget runs short.
void MultiPassReader::read_bar_cut_outs(const ScanPass& pass, const std::vector<Step>& steps,
                                        const GreyImage& base, FoundList& found) {
    // The pass may cut out this many pixels: with a 4000 x 3000 photo and a share of 2, six
    // million. The test comes before a region is cut, so the last one taken may go past the limit.
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / recipe_.cut_out_share;
    SlantedBarFinder& finder = pass.candidates == Candidates::Bars ? any_tilt_finder_ : finder_;
    pdf417_upright_.start();
    for (const BarRegion& region : finder.find(base, std::max(pass.shrink, 1))) {
        if (counted_pixels_ >= budget)
            break;
        if (options_.skip_read_candidates && holds_read_symbol(region.centre))
            continue;
        Candidate candidate;
        PlaceMap cut_map;
        // The pixels live in turned_. The steps that rewrite turned_ act on square candidates
        // only, so this view holds through all the steps of a bar candidate; a new step that
        // writes turned_ for bars would break that.
        candidate.image = cut_out_bars(photo_, region, turned_, &cut_map);
        candidate.to_photo = cut_map;
        candidate.box_side = longer_side(candidate.image);
        candidate.small_side = small_side();
        // Points into the list the loop walks, which outlives the candidate.
        candidate.region = &region;
        // The cut-out is charged once here, whatever its steps do; steps marked as counted add
        // their own images on top.
        counted_pixels_ += static_cast<std::size_t>(candidate.image.width) *
                           static_cast<std::size_t>(candidate.image.height);
        read_candidate(pass, steps, candidate, found);
    }
}

// Reduces the cut-out to one line and reads sharp redrawings of it, the line as it is first, then
// with blur, curve and slant undone. The two lists grow over all the copies, so ZBar's text from
// one copy can be confirmed by zxing-cpp's from a later one.
void MultiPassReader::read_bar_profile(const GreyImage& cut, const ProfileLimits& limits,
                                       FoundList& found) {
    profile_.take(cut, limits);
    if (profile_.empty())
        return;
    // Drawn sharp, the profile has lost its grey levels: a text counts only
    // when ZBar and zxing-cpp's linear reader both give it, whatever its
    // format, each from any of the profile's copies. A profile holds no
    // matrix symbol.
    std::vector<FoundSymbol> by_zbar, by_zxing;
    auto read = [&](const GreyImage& copy) {
        // An empty copy counts as no agreement, and the next variant is tried.
        if (copy.width <= 0)
            return false;
        if (std::optional<std::vector<FoundSymbol>> zbar = read_symbols(copy))
            for (FoundSymbol& symbol : *zbar)
                by_zbar.push_back(std::move(symbol));
        // The texts are compared character by character below, so zxing-cpp's are first brought to
        // the form ZBar gives.
        for (FoundSymbol& symbol : read_linear_code(copy))
            by_zxing.push_back(in_zbar_form(std::move(symbol)));
        for (const FoundSymbol& z : by_zbar)
            for (const FoundSymbol& x : by_zxing)
                if (z.data == x.data) {
                    // Both reads are handed on, each marked with its reader, so that the tally
                    // sees two readers behind the text and not one.
                    found.push_back({z, false});
                    found.push_back({x, true});
                    return true;
                }
        return false;
    };
    // Every variant is drawn into profiled_, so a copy has to be read before the next one is
    // drawn. The first text both readers share ends the search.
    if (read(profile_.drawn(limits.rows, profiled_)))
        return;
    for (const double sigma : limits.deblur_sigmas)
        if (read(profile_.deblurred(sigma, limits.deblur_rounds, limits.rows, profiled_)))
            return;
    for (const double degrees : limits.unroll_degrees)
        if (read(profile_.unrolled(degrees, limits.rows, profiled_)))
            return;
    // The slant can go either way: a ratio of 1.5 takes the right end's bars as the wider ones,
    // and its inverse, about 0.67, takes them as the narrower ones.
    for (const double ratio : limits.slant_ratios)
        if (read(profile_.evened(ratio, limits.rows, profiled_)) ||
            read(profile_.evened(1 / ratio, limits.rows, profiled_)))
            return;
}

// Works through the square patches that may hold matrix symbols. Boxes come in photo pixels, and
// each is read from the photo or from a shrunk copy chosen by its size.
void MultiPassReader::read_square_cut_outs(const ScanPass& pass, const std::vector<Step>& steps,
                                           const GreyImage& base, FoundList& found) {
    // The same allowance as for bars, but only steps marked as counted use it up here, because the
    // straight cut-out itself copies nothing.
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / recipe_.cut_out_share;
    const int shrink = std::max(pass.shrink, 1);
    for (const MatrixRegion& box : square_finder_.find(base, shrink, photo_.width, photo_.height)) {
        if (counted_pixels_ >= budget)
            break;
        if (options_.skip_read_candidates &&
            holds_read_symbol({box.x + box.width / 2.0, box.y + box.height / 2.0}))
            continue;
        // Large patches have large modules: they are read from a shrunk copy
        // of the photo, at most about recipe_.max_square_side pixels on a side.
        const int side = std::max(box.width, box.height);
        const int max_side = pass.reader == PassReader::Zxing ? recipe_.max_zxing_square_side
                                                              : recipe_.max_square_side;
        // With max_side 400, a side of 400 is read at full size, 500 at half (250) and 900 at a
        // quarter (225). Four is the coarsest factor.
        const int factor = side > 2 * max_side ? 4 : side > max_side ? 2 : 1;
        const GreyImage source = shrunk(factor);
        // Place and size are divided separately and rounded down, so the size is also held to what
        // the shrunk image has left from that place; otherwise the view could run past its edge.
        const MatrixRegion scaled{box.x / factor, box.y / factor,
                                  std::min(box.width / factor, source.width - box.x / factor),
                                  std::min(box.height / factor, source.height - box.y / factor)};
        if (scaled.width <= 0 || scaled.height <= 0)
            continue;
        Candidate candidate;
        // The straight cut-out is a view into the image: rows keep their
        // stride, nothing is copied.
        candidate.image = {source.pixels + static_cast<std::ptrdiff_t>(scaled.y) * source.width +
                               scaled.x,
                           scaled.width, scaled.height};
        candidate.pixels = Pixels::Own;
        // The view is narrower than the rows it lies in. A reader of candidate.image that steps by
        // image.width instead of this stride would land in the wrong row.
        candidate.row_stride = source.width;
        // Shifts by the cut-out's corner inside the shrunk image first, then scales up to the
        // photo. At factor 2 with scaled.x 500, column 10 lies near photo column 1020. The other
        // order would add the shift unscaled.
        candidate.to_photo =
            PlaceMap::grid({static_cast<double>(scaled.x), static_cast<double>(scaled.y)}, {1, 0},
                           {0, 1})
                .then(PlaceMap::shrunk(factor));
        candidate.box_side = std::max(scaled.width, scaled.height);
        candidate.small_side = small_side();
        candidate.square = true;
        candidate.source = source;
        // `box` stays in photo pixels for the half-size step, while `scaled` is in pixels of
        // `source`; the two agree only at factor 1.
        candidate.box = box;
        candidate.scaled = scaled;
        candidate.factor = factor;
        read_candidate(pass, steps, candidate, found);
    }
}

// Compares sizes because `found` may already hold symbols of earlier candidates. A step that adds
// anything ends the candidate, so the order of the steps decides which copy gets the first chance.
void MultiPassReader::read_candidate(const ScanPass& pass, const std::vector<Step>& steps,
                                     Candidate& candidate, FoundList& found) {
    const std::size_t before = found.size();
    for (const Step& step : steps) {
        if (!may_run(step, pass, candidate))
            continue;
        run_step(step, pass, candidate, found);
        if (found.size() != before)
            return;
    }
}

// Returns a reference so that may_run can take one off the counter. SmallRetries uses the general
// counter; may_run does not ask for None.
int& MultiPassReader::budget_left(Budget budget) {
    switch (budget) {
    case Budget::LargeRetries:
        return large_retries_left_;
    case Budget::ProfileRetries:
        return profile_retries_left_;
    case Budget::SmallRetries:
    case Budget::None:
        break;
    }
    return retries_left_;
}

// Decides whether a step runs and charges its budget if so, which makes it more than a query: call
// it once, right before the step. The charge comes last, so a step refused by its reader, gate,
// size or `after` rule costs nothing.
bool MultiPassReader::may_run(const Step& step, const ScanPass& pass, Candidate& candidate) {
    if (step.zxing_only && pass.reader != PassReader::Zxing)
        return false;
    switch (step.gate) {
    case ReaderGate::None:
        break;
    case ReaderGate::SmallRetries:
        if (!options_.small_retries)
            return false;
        break;
    case ReaderGate::LargeRetries:
        if (!options_.large_retries)
            return false;
        break;
    case ReaderGate::Straighten:
        if (!options_.straighten)
            return false;
        break;
    case ReaderGate::Whiten:
        if (!options_.whiten)
            return false;
        break;
    }
    switch (step.size) {
    case SizeRule::Any:
        break;
    case SizeRule::Small:
        // The copy is measured as well as the box because turning can make it larger. The box
        // comes first, so that no upright copy is made for a candidate that is too large anyway.
        if (candidate.box_side > candidate.small_side ||
            longer_side(copy_source(candidate)) > candidate.small_side)
            return false;
        break;
    case SizeRule::Large:
        if (candidate.box_side <= candidate.small_side)
            return false;
        break;
    }
    // The step follows up on another budget: it runs only for candidates that an earlier step has
    // already charged to it.
    if (step.after != Budget::None && (candidate.charged & budget_bit(step.after)) == 0)
        return false;
    // A candidate pays once per budget, however many of its steps draw on it. With 3 retries left,
    // five steps of the same budget on one candidate leave 2 for the candidates after it.
    if (step.budget != Budget::None && (candidate.charged & budget_bit(step.budget)) == 0) {
        int& left = budget_left(step.budget);
        if (left <= 0)
            return false;
        --left;
        candidate.charged |= budget_bit(step.budget);
    }
    return true;
}

// The image that copies are made from. For squares it is a packed upright cut-out, since the
// straight view has a stride that the functions making copies do not take.
GreyImage MultiPassReader::copy_source(Candidate& candidate) {
    if (!candidate.square)
        return candidate.image;
    // Made on first use and kept in the candidate, but its pixels live in turned_. Code that
    // rewrites turned_ for a square must clear `upright`, or this would hand out the wrong
    // picture. A tilt below min_turn_degrees is taken as 0, and the cut-out is still made.
    if (candidate.upright.width <= 0) {
        const double degrees = grid_tilt(candidate);
        candidate.upright =
            cut_out_turned(candidate.source, candidate.scaled,
                           std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1, turned_);
    }
    return candidate.upright;
}

// The copy left behind by an enlarging or contrast-stretching step, or the source when there is
// none yet. What a sharpening or turning step works on thus depends on the steps before it.
GreyImage MultiPassReader::last_copy(Candidate& candidate) {
    return candidate.copy.width > 0 ? candidate.copy : copy_source(candidate);
}

// Has to mirror copy_source: the same region, the same cut-off for small tilts and the same step
// of 1. If one changes without the other, outlines land beside their symbols.
std::optional<PlaceMap> MultiPassReader::source_map(Candidate& candidate) {
    if (!candidate.square)
        return candidate.to_photo;
    const double degrees = grid_tilt(candidate);
    return cut_out_turned_map(candidate.scaled,
                              std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1)
        .then(PlaceMap::shrunk(candidate.factor));
}

std::optional<PlaceMap> MultiPassReader::last_map(Candidate& candidate) {
    return candidate.copy.width > 0 ? candidate.copy_map : source_map(candidate);
}

// Chains a copy's map to that of the image it was made from. When that image has no place in the
// photo, neither has the copy.
std::optional<PlaceMap> MultiPassReader::within(const PlaceMap& copy,
                                                const std::optional<PlaceMap>& outer) {
    if (!outer)
        return std::nullopt;
    return copy.then(*outer);
}

// Measured on the straight cut-out, once per candidate, so that copies and their maps are built
// from the same angle.
double MultiPassReader::grid_tilt(Candidate& candidate) {
    if (!candidate.grid)
        candidate.grid = grid_degrees(candidate.image, candidate.row_stride);
    return *candidate.grid;
}

// Two optionals lie inside each other: the outer one says that the search was made, the inner one
// whether it found corners. A search without result is therefore not repeated by the next step
// that asks.
const std::optional<Quad>& MultiPassReader::corners(Candidate& candidate) {
    if (!candidate.quad)
        candidate.quad =
            symbol_corners(candidate.image, candidate.row_stride, recipe_.corner_search);
    return *candidate.quad;
}

void MultiPassReader::read_by_pass(const Step& step, const ScanPass& pass, const GreyImage& image,
                                   FoundList& found, Pixels pixels, int row_stride) {
    // Counted whether or not the read finds something; the cut-out loops compare the sum with
    // their budget before they take the next candidate.
    if (step.counted)
        counted_pixels_ +=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    read_with(pass.reader, image, found, pixels, row_stride);
}

// Carries out one step. frame_ has to be set before a read, because read_with places symbols by
// it. Only the steps that store candidate.copy change what later steps start from.
void MultiPassReader::run_step(const Step& step, const ScanPass& pass, Candidate& candidate,
                               FoundList& found) {
    // What a step reads lies where its copy's map says; copies with no such
    // map (straightened, unrolled, profiles) give symbols without a place.
    const Frame frame(*this, std::nullopt);
    switch (step.kind) {
    case StepKind::Plain:
        frame_ = candidate.to_photo;
        read_by_pass(step, pass, candidate.image, found, candidate.pixels, candidate.row_stride);
        break;
    case StepKind::GridTurn:
        // zxing-cpp 1.4 reads matrix symbols tilted by a few degrees only:
        // a tilted grid is turned straight.
        if (candidate.square)
            if (const double degrees = grid_tilt(candidate);
                std::abs(degrees) >= recipe_.min_turn_degrees) {
                // The turned cut-out is about to overwrite turned_, where an earlier upright copy
                // may live; clearing it makes copy_source build it again when asked.
                candidate.upright = {};
                frame_ = cut_out_turned_map(candidate.scaled, degrees, 1)
                             .then(PlaceMap::shrunk(candidate.factor));
                read_by_pass(
                    step, pass,
                    cut_out_turned(candidate.source, candidate.scaled, degrees, 1, turned_), found);
            }
        break;
    case StepKind::HalfSize:
        // Square cut-outs of the full-size photo only.
        if (candidate.square && candidate.factor == 1) {
            // The tilt was measured at full size and holds at half size too, since shrinking
            // evenly does not change angles.
            const double degrees = grid_tilt(candidate);
            const GreyImage half = shrunk(2);
            const MatrixRegion& box = candidate.box;
            // Taken from the box in photo pixels, whose halves are pixels of the half-size copy: a
            // box at 301 with width 201 becomes 150 and 100.
            const MatrixRegion half_box{box.x / 2, box.y / 2, box.width / 2, box.height / 2};
            candidate.upright = {};
            // The map takes the same box and angle as the cut-out below it; the last part brings
            // half-size pixels back to the photo.
            frame_ = cut_out_turned_map(
                         half_box, std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1)
                         .then(PlaceMap::shrunk(2));
            read_by_pass(step, pass,
                         cut_out_turned(half, half_box,
                                        std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0,
                                        1, turned_),
                         found);
        }
        break;
    case StepKind::Straighten:
        if (const std::optional<Quad>& quad = corners(candidate)) {
            double longest = 0;
            // The modulo closes the outline, so the edge from the last corner back to the first is
            // measured too.
            for (std::size_t i = 0; i < quad->size(); ++i)
                longest = std::max(longest, std::hypot((*quad)[i].x - (*quad)[(i + 1) % 4].x,
                                                       (*quad)[i].y - (*quad)[(i + 1) % 4].y));
            // The longest edge sets the side, so no edge is sampled more coarsely than it stands,
            // except where max_straight_side caps it. With a side of 200 and a margin share of 8,
            // the margin is 25 pixels.
            const int side = std::clamp(static_cast<int>(longest), recipe_.min_straight_side,
                                        recipe_.max_straight_side);
            read_by_pass(step, pass,
                         straighten_quad(candidate.image, candidate.row_stride, *quad, side,
                                         side / recipe_.straight_margin_share, straightened_),
                         found);
        }
        break;
    case StepKind::Outline:
        // These symbols go straight into `found` without passing through read_with, so no outline
        // is mapped and the place is not entered as read.
        for (FoundSymbol& s : outline_reader_.read(candidate.image, candidate.row_stride,
                                                   recipe_.corner_search, recipe_.outline))
            found.push_back({in_zbar_form(std::move(s)), true});
        break;
    case StepKind::Pdf417Upright:
        // Reads from the full photo by the region and not from the cut-out, so it needs a
        // candidate that came from the bar finder.
        if (candidate.region)
            for (FoundSymbol& s : pdf417_upright_.read(photo_, *candidate.region, recipe_.pdf417))
                found.push_back({in_zbar_form(std::move(s)), true});
        break;
    case StepKind::UpScale: {
        // Starts from the source and not from the last copy, so two enlarging steps do not
        // multiply. The result is kept for the steps that follow.
        const GreyImage source = copy_source(candidate);
        candidate.copy = step.factor == 2 ? upscale_2x(source, upscaled_)
                                          : upscale(source, step.factor, upscaled_);
        candidate.copy_map = within(upscaled_map(step.factor), source_map(candidate));
        frame_ = candidate.copy_map;
        read_copy(candidate.copy, found);
        break;
    }
    case StepKind::Stretch:
        // The map has to be fetched before the copy is replaced: once candidate.copy is filled,
        // last_map answers with copy_map, which would not be set yet. Stretching moves no pixels,
        // so the map carries over.
        candidate.copy_map = last_map(candidate);
        candidate.copy = stretch_contrast(last_copy(candidate), stretched_);
        frame_ = candidate.copy_map;
        read_copy(candidate.copy, found);
        break;
    case StepKind::Sharpen:
        // The sharpened picture is read but not kept, so a later step starts from the unsharpened
        // copy again.
        frame_ = last_map(candidate);
        read_copy(sharpen(last_copy(candidate), sharpened_), found);
        break;
    case StepKind::Turn: {
        // Fetched once, so that each angle turns the same copy; turning the result of the turn
        // before would add up both the angles and the blur.
        const GreyImage copy = last_copy(candidate);
        const std::optional<PlaceMap> copy_map = last_map(candidate);
        const std::size_t before = found.size();
        for (const double degrees : step.degrees) {
            // The map goes from the turned canvas to the copy and from there to the photo.
            frame_ = within(turned_map(copy.width, copy.height, degrees), copy_map);
            read_copy(turn_image(copy, degrees, retry_turned_), found);
            if (found.size() != before)
                break;
        }
        break;
    }
    case StepKind::ScaledReads:
        read_at_scales(copy_source(candidate), step.scaled_reads, found);
        break;
    case StepKind::StretchMiddle:
        // Starts again from the source, dropping an enlarged copy made before; hence source_map
        // and not last_map.
        candidate.copy = stretch_contrast_middle(copy_source(candidate), stretched_);
        candidate.copy_map = source_map(candidate);
        frame_ = candidate.copy_map;
        read_copy(candidate.copy, found);
        break;
    case StepKind::SharpenAcross:
        frame_ = last_map(candidate);
        read_copy(sharpen_across_bars(last_copy(candidate), sharpened_), found);
        break;
    case StepKind::UnrollBars: {
        const GreyImage copy = last_copy(candidate);
        const std::size_t before = found.size();
        for (const double degrees : step.degrees) {
            read_copy(unroll_cylinder(copy, degrees, unrolled_), found);
            if (found.size() != before)
                break;
        }
        break;
    }
    case StepKind::Whiten:
        // An empty result means that there was nothing to whiten, and reading the same pixels
        // again would gain nothing. Whitening leaves the bars where they are, so the source's map
        // still fits.
        if (const GreyImage whitened = whiten_beyond_bars(copy_source(candidate), whitened_);
            whitened.width > 0) {
            frame_ = source_map(candidate);
            read_copy(whitened, found);
        }
        break;
    case StepKind::Profile:
        read_bar_profile(copy_source(candidate), step.profile, found);
        break;
    case StepKind::Boost: {
        // Each pixel against the mean round it over about a module, which
        // brings blurred modules back apart; large images at half size.
        GreyImage source = copy_source(candidate);
        frame_ = source_map(candidate);
        // With a max_side of 1000, a longer side of 1600 is boosted at 800; a max_side of 0 turns
        // the halving off.
        if (step.max_side > 0 && longer_side(source) > step.max_side) {
            // A cut-out is halved itself, and its map is chained behind the halving. Any other
            // candidate takes the shared half-size photo, whatever shrink or turn its pass had, so
            // its map is replaced and not chained.
            const bool cut_out = candidate.square || candidate.region;
            source = cut_out ? shrink_box(source, 2, halved_) : shrunk(2);
            frame_ =
                cut_out ? within(PlaceMap::shrunk(2), frame_) : std::optional(PlaceMap::shrunk(2));
        }
        read_copy(boost_local_contrast(source, boosted_, step.radius, step.gain), found);
        break;
    }
    case StepKind::Unroll:
        // A label round a bottle or tube: the symbol's own extent unrolled.
        if (candidate.square)
            if (const std::optional<Quad>& quad = corners(candidate)) {
                // read_unrolled writes its cut-out into turned_, so the upright copy is given up
                // first.
                candidate.upright = {};
                read_unrolled(candidate.source,
                              ink_extent(*quad, candidate.scaled, candidate.source, step.ink), step,
                              found);
            }
        break;
    }
}

// Unrolls the symbol's rectangle for one assumed curve after another and stops at the first that
// reads. The result is sensitive to the rectangle's sides, as they are taken for the ends of the
// curve; that is why ink_extent trims them to the ink.
void MultiPassReader::read_unrolled(const GreyImage& source, const MatrixRegion& symbol,
                                    const Step& step, FoundList& found) {
    // Also catches the empty region that ink_extent returns when it finds no ink.
    if (symbol.width < recipe_.min_straight_side || symbol.height <= 0)
        return;
    // With steps of one pixel along rows and columns this only copies the rectangle into packed
    // rows, which unroll_cylinder needs, as it is given no stride.
    const GreyImage cut = sample_grid(
        source, symbol.width, symbol.height,
        {static_cast<double>(symbol.x), static_cast<double>(symbol.y)}, {1, 0}, {0, 1}, turned_);
    // With a share of 8 and a least margin of 16, a height of 200 gets 25 pixels of paper and a
    // height of 80 gets 16, not 10.
    const int margin = std::max(step.min_margin, symbol.height / recipe_.straight_margin_share);
    const std::size_t before = found.size();
    for (const double degrees : step.degrees) {
        const GreyImage framed =
            add_paper_margin(unroll_cylinder(cut, degrees, unrolled_), margin, margined_);
        // Resampled pixels: no Micro QR (zxing_reader.h).
        for (FoundSymbol& s : read_matrix_codes(framed, 0, {true, true, false}))
            found.push_back({in_zbar_form(std::move(s)), true});
        if (found.size() != before)
            return;
    }
}

MultiPassReader::MultiPassReader(Recipe recipe, ReaderOptions options)
    : recipe_(std::move(recipe)), options_(options) {}

// Takes the default recipe for all limits and swaps only its passes, so the steps for a photo
// without any read stay in force.
MultiPassReader::MultiPassReader(std::vector<ScanPass> extras, ReaderOptions options)
    : MultiPassReader(reading_recipe(), options) {
    recipe_.passes = std::move(extras);
}

// Must come before any pass. The photo is kept as a view, so the caller's pixels have to stay in
// place until reading is done. Shrunk copies are only marked as stale, which lets their buffers be
// used again.
void MultiPassReader::start_photo(const GreyImage& photo) {
    photo_ = photo;
    read_places_.clear();
    for (Shrunk& s : shrunk_)
        s.ready = false;
}

// Leaves photo_ alone, so that shrunk copies can be made again within the same photo. Their views
// are cleared along with the buffers because they may point at released memory. Views held in a
// candidate are not cleared, so this must not run while one is being read.
void MultiPassReader::free_scratch(std::size_t keep) {
    for (Shrunk& s : shrunk_) {
        s.pixels.trim(keep);
        s.ready = false;
        s.image = {};
    }
    turned_.trim(keep);
    outline_reader_.trim(keep);
    pdf417_upright_.trim(keep);
    for (ByteBuffer* copy : {&sharpened_, &straightened_, &whitened_, &unrolled_, &boosted_,
                             &profiled_, &margined_, &halved_})
        copy->trim(keep);
}

void MultiPassReader::trim(std::size_t keep) {
    free_scratch(keep);
    // Drops the view of the caller's pixels as well; start_photo has to come before the next pass.
    photo_ = {};
}

// A factor of 1 or less gives the photo itself. Other factors are made on first use and shared by
// all passes over the same photo.
GreyImage MultiPassReader::shrunk(int factor) {
    if (factor <= 1)
        return photo_;
    auto it = std::find_if(shrunk_.begin(), shrunk_.end(),
                           [factor](const Shrunk& s) { return s.factor == factor; });
    if (it == shrunk_.end()) {
        // Entries stay from photo to photo, one for each factor ever asked for; only their `ready`
        // mark is taken back.
        shrunk_.emplace_back();
        it = std::prev(shrunk_.end());
        it->factor = factor;
    }
    if (!it->ready) {
        it->image = shrink_box(photo_, factor, it->pixels);
        it->ready = true;
    }
    return it->image;
}

// Runs one reader over an image and gives what it adds its place in the photo, using the frame_
// that the caller has set. `pixels` must say truthfully whether the image was resampled.
void MultiPassReader::read_with(PassReader reader, const GreyImage& image, FoundList& found,
                                Pixels pixels, int row_stride) {
    if (image.width <= 0 || image.height <= 0)
        return;
    const std::size_t first = found.size();
    switch (reader) {
    case PassReader::ZBar:
        if (auto symbols = read_symbols(image))
            for (FoundSymbol& symbol : *symbols)
                found.push_back({std::move(symbol), false});
        break;
    case PassReader::Matrix:
        // The last flag allows Micro QR, which is tried on the photo's own pixels but not on
        // resampled ones.
        for (FoundSymbol& symbol :
             read_matrix_codes(image, row_stride, {false, false, pixels == Pixels::Own}))
            found.push_back({std::move(symbol), true});
        break;
    case PassReader::Zxing:
        for (FoundSymbol& symbol :
             read_matrix_codes(image, row_stride, {true, true, pixels == Pixels::Own}))
            found.push_back({in_zbar_form(std::move(symbol)), true});
        for (FoundSymbol& symbol : read_linear_code(image, row_stride))
            found.push_back({in_zbar_form(std::move(symbol)), true});
        break;
    }
    // Starts at the first symbol added by this call; earlier ones are already in photo coordinates
    // and would be mapped twice.
    for (std::size_t i = first; i < found.size(); ++i) {
        found[i].placed = frame_.has_value();
        // Without a frame the outline is emptied, since the copy's own coordinates would pass for
        // places in the photo.
        found[i].symbol.outline =
            frame_ ? (*frame_)(found[i].symbol.outline) : std::vector<PointF>{};
        // From here on a candidate whose centre lies on this outline can be skipped.
        if (frame_ && settles_candidate(found[i].symbol))
            read_places_.push_back(found[i].symbol.outline);
    }
}

bool MultiPassReader::holds_read_symbol(PointF point) const {
    return std::any_of(read_places_.begin(), read_places_.end(),
                       [&](const std::vector<PointF>& place) { return lies_on(place, point); });
}

// Tells whether the remaining passes can be left out. It stops at the first candidate whose centre
// lies on no read symbol, and the shrunk copies it makes are used again by the passes if they do
// run.
bool MultiPassReader::every_candidate_read() {
    // Saves the whole search when the first read settled nothing.
    if (read_places_.empty())
        return false;
    // The candidates of the bar and square cut-out passes, searched for as
    // those passes search.
    std::size_t candidates = 0;
    for (const ScanPass& pass : recipe_.passes) {
        // Passes over the whole photo have no candidates to compare, so they have no say here.
        if (!pass.cut_outs)
            continue;
        const int shrink = std::max(pass.shrink, 1);
        const GreyImage base = shrunk(shrink);
        if (pass.candidates == Candidates::Squares) {
            for (const MatrixRegion& box :
                 square_finder_.find(base, shrink, photo_.width, photo_.height)) {
                ++candidates;
                if (!holds_read_symbol({box.x + box.width / 2.0, box.y + box.height / 2.0}))
                    return false;
            }
        } else {
            SlantedBarFinder& finder =
                pass.candidates == Candidates::Bars ? any_tilt_finder_ : finder_;
            for (const BarRegion& region : finder.find(base, shrink)) {
                ++candidates;
                if (!holds_read_symbol(region.centre))
                    return false;
            }
        }
    }
    // Finding no candidate at all does not count as done: the symbol may be one the finders miss,
    // and the whole-photo passes should still run.
    return candidates > 0;
}

std::vector<FoundSymbol> MultiPassReader::read_place(const PlaceBox& place) {
    // A quiet zone's worth round the place; at twice the photo's scale, the
    // longer side of the copy at most kMaxPlaceSide.
    constexpr int kMaxPlaceSide = 2400;
    const double side = std::max(place.width(), place.height());
    // A place of 100 x 40 gets 33 pixels on each side, which makes a box of 166 x 106 where the
    // photo has room.
    const double margin = side / 4 + 8;
    const int x0 = std::clamp(static_cast<int>(std::floor(place.left - margin)), 0, photo_.width);
    const int y0 = std::clamp(static_cast<int>(std::floor(place.top - margin)), 0, photo_.height);
    const int x1 = std::clamp(static_cast<int>(std::ceil(place.right + margin)), x0, photo_.width);
    const int y1 =
        std::clamp(static_cast<int>(std::ceil(place.bottom + margin)), y0, photo_.height);
    const MatrixRegion box{x0, y0, x1 - x0, y1 - y0};
    if (box.width <= 0 || box.height <= 0)
        return {};
    // A box of 166 is doubled, one of 1600 is enlarged 1.5 times to 2400, and from 2400 up the
    // factor stays at 1.
    const double factor =
        std::clamp(kMaxPlaceSide / static_cast<double>(std::max(box.width, box.height)), 1.0, 2.0);
    // The step is in photo pixels per copy pixel, hence the inverse: at factor 2 it is 0.5. Map
    // and cut-out need the same step.
    const Frame frame(*this, cut_out_turned_map(box, 0, 1 / factor));
    const GreyImage copy = cut_out_turned(photo_, box, 0, 1 / factor, turned_);
    FoundList again;
    // Both readers' results are returned as they are, without the EAN/UPC agreement that read_copy
    // asks for; weighing them is left to the caller.
    read_with(PassReader::ZBar, copy, again, Pixels::Resampled);
    read_with(PassReader::Zxing, copy, again, Pixels::Resampled);
    std::vector<FoundSymbol> symbols;
    for (Found& f : again)
        symbols.push_back(std::move(f.symbol));
    return symbols;
}

void MultiPassReader::read_copy(const GreyImage& copy, FoundList& found) {
    // Both readers on each copy: ZBar finds thin bars that zxing-cpp does not,
    // and the other way round. Interpolated bars give checksum-valid wrong
    // EAN/UPC digits: an EAN/UPC text from a copy counts only when both
    // readers give it.
    FoundList zbar, zxing;
    // Kept in lists of their own, so that the agreement is sought between the two reads of this
    // copy and not with symbols `found` already holds.
    read_with(PassReader::ZBar, copy, zbar, Pixels::Resampled);
    read_with(PassReader::Zxing, copy, zxing, Pixels::Resampled);
    auto in = [](const FoundList& list, const std::string& text) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Found& f) { return f.symbol.data == text; });
    };
    for (FoundList* list : {&zbar, &zxing})
        for (Found& f : *list)
            if (!is_ean_upc(f.symbol) || (in(zbar, f.symbol.data) && in(zxing, f.symbol.data)))
                found.push_back(std::move(f));
}

void MultiPassReader::read_at_scales(const GreyImage& image, const std::vector<ScaledRead>& reads,
                                     FoundList& found) {
    // A symbol of two pixels a module or less: where zxing-cpp's detectors
    // place its corners depends on the sampling, and each scale and
    // binariser loses different modules. Matrix formats only: their error
    // correction keeps a misread module from giving a wrong text.
    const std::size_t before = found.size();
    // No real factor is 0, so the first read makes its copy. The copy is remade only when the
    // factor changes: factors 2, 2, 3 cost two enlargements, while 2, 3, 2 cost three, so reads
    // with equal factors belong side by side.
    double made = 0;
    GreyImage up;
    for (const ScaledRead& read : reads) {
        if (read.factor != made) {
            up = upscale(image, read.factor, upscaled_);
            made = read.factor;
        }
        for (FoundSymbol& symbol : read_matrix_codes(up, 0, {true, true, false, read.fixed}))
            found.push_back({in_zbar_form(std::move(symbol)), true});
        if (found.size() != before)
            return;
    }
}

// An option above zero overrides the recipe; zero or less leaves the recipe's value in force.
// small_photo_side follows the same rule for whole photos.
int MultiPassReader::small_side() const {
    return options_.small_side > 0 ? options_.small_side : recipe_.small_side;
}

int MultiPassReader::small_photo_side() const {
    return options_.small_photo_side > 0 ? options_.small_photo_side : recipe_.small_photo_side;
}

// Gives the plain symbols of one pass; which reader found them and whether they were placed is
// lost. The photo must have been set by start_photo.
std::vector<FoundSymbol> MultiPassReader::read_pass(const ScanPass& pass) {
    std::vector<FoundSymbol> symbols;
    for (Found& f : read_pass_found(pass))
        symbols.push_back(std::move(f.symbol));
    return symbols;
}

MultiPassReader::FoundList MultiPassReader::read_pass_found(const ScanPass& pass) {
    FoundList found;
    // The retry budgets are refilled for each pass and shared by all its candidates, so early
    // candidates can use them up for later ones.
    retries_left_ = recipe_.max_retried_images;
    large_retries_left_ = recipe_.max_large_retries;
    profile_retries_left_ = recipe_.max_profile_retries;
    // zxing-cpp on the whole photo holds a copy of it as large as the photo
    // (its binarised bits, a byte each), the largest scratch of all passes:
    // for a large photo the shrunk and turned copies are given up first
    // (made again, from the photo, where a later pass wants them), so that
    // reading the photo peaks at about twice its grey pixels rather than
    // nearly three times.
    const bool whole_photo = pass.shrink <= 1 && !pass.cut_outs && pass.degrees == 0;
    // A grey pixel takes one byte, so the pixel count can be compared directly with the buffer
    // limit.
    if (pass.reader != PassReader::ZBar && whole_photo &&
        static_cast<std::size_t>(photo_.width) * static_cast<std::size_t>(photo_.height) >
            kKeptBufferBytes)
        free_scratch(0);
    const GreyImage base = shrunk(pass.shrink);
    if (base.width <= 0 || base.height <= 0)
        return found;
    counted_pixels_ = 0;
    // A named local, because `steps` below may refer to it for the rest of the pass; a temporary
    // chosen in one expression would force a copy of the pass's own steps.
    const std::vector<Step> standard =
        pass.steps.empty() ? standard_steps(pass) : std::vector<Step>{};
    const std::vector<Step>& steps = pass.steps.empty() ? standard : pass.steps;
    if (pass.cut_outs) {
        if (pass.candidates == Candidates::Squares)
            read_square_cut_outs(pass, steps, base, found);
        else
            read_bar_cut_outs(pass, steps, base, found);
        return found;
    }
    Candidate photo;
    photo.pixels = Pixels::Own;
    photo.small_side = small_photo_side();
    if (pass.degrees != 0) {
        // A long, narrow image turned fills a canvas many times its size,
        // which costs ZBar dearly (its time grows faster than the width):
        // such images get no turned pass.
        const Size canvas = turned_size(base.width, base.height, pass.degrees);
        // A 4000 x 500 image turned by 45 degrees needs about 3182 x 3182, some five times its
        // pixels, while a square only doubles. The casts come before the products, so large sides
        // cannot overflow an int.
        const double growth = static_cast<double>(canvas.width) * canvas.height /
                              (static_cast<double>(base.width) * base.height);
        if (growth > recipe_.max_turn_growth)
            return found;
        photo.image = turn_image(base, pass.degrees, turned_);
        photo.pixels = Pixels::Resampled;
        // Undone in reverse order: first the turn, within the shrunk image, then the shrinking.
        photo.to_photo =
            turned_map(base.width, base.height, pass.degrees).then(PlaceMap::shrunk(pass.shrink));
    } else {
        // Small photos get the copies made for small images; large photos'
        // labels are read from cut-outs.
        photo.image = base;
        photo.to_photo = PlaceMap::shrunk(pass.shrink);
    }
    // Measured after turning, so the size rules see the canvas that is really read.
    photo.box_side = longer_side(photo.image);
    read_candidate(pass, steps, photo, found);
    return found;
}

// Reads a photo from start to end. No value comes back when ZBar gives no result at all, which
// differs from an empty list; in that case the passes are not tried.
std::optional<PhotoSymbols> MultiPassReader::read(const GreyImage& photo) {
    std::optional<std::vector<FoundSymbol>> full_size = read_symbols(photo);
    if (!full_size)
        return std::nullopt;
    // Clears read_places_, so the outlines of the full-size read have to be added after it. They
    // need no map, as they come from the photo itself.
    start_photo(photo);
    for (const FoundSymbol& symbol : *full_size)
        if (!symbol.outline.empty() && settles_candidate(symbol))
            read_places_.push_back(symbol.outline);
    // Empties full_size, so this has to follow the loop that looks at its outlines.
    TextTally texts(std::move(*full_size));
    // The full-size pass read a symbol at every candidate: nothing is left
    // for the other passes to find.
    const bool all_read = options_.skip_read_candidates && every_candidate_read();
    for (std::size_t p = 0; p < recipe_.passes.size() && !all_read; ++p)
        for (Found& f : read_pass_found(recipe_.passes[p])) {
            if (!f.placed)
                f.symbol.outline.clear();
            // Passes are numbered from 1, and the steps for a photo without any read come after
            // the last of them: with five passes they are noted as 6.
            texts.note(std::move(f.symbol), f.by_zxing, p + 1);
        }

    // Nothing read at all: the photo once more by the recipe's last steps.
    if (texts.empty() && !recipe_.nothing_read_steps.empty()) {
        FoundList faint;
        Candidate whole;
        whole.image = photo_;
        whole.pixels = Pixels::Own;
        // The map that changes nothing: the candidate is the photo, so its outlines are already in
        // place.
        whole.to_photo = PlaceMap();
        whole.box_side = longer_side(photo_);
        whole.small_side = small_photo_side();
        // The candidate is neither square nor from a bar region, so steps that need a tilted grid,
        // a box or a region do nothing here.
        read_candidate(ScanPass{.steps = recipe_.nothing_read_steps}, recipe_.nothing_read_steps,
                       whole, faint);
        for (Found& f : faint)
            if (worth_adding(f.symbol)) {
                if (!f.placed)
                    f.symbol.outline.clear();
                texts.note(std::move(f.symbol), f.by_zxing, recipe_.passes.size() + 1);
            }
    }
    // Settling may call back to read a place again, which uses photo_ and overwrites turned_; the
    // photo must still be set, and no candidate may be in use by then.
    return std::move(texts).settle(options_.cross_check,
                                   [this](const PlaceBox& place) { return read_place(place); });
}

} // namespace plotwell
