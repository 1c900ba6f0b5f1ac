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

// The rows and columns of `image` inside `area` (the rectangle round a
// symbol's busy blocks, which may take in a paper edge beside it) that hold
// ink: at least two pixels darker than a quarter of the way from the area's
// dark end to its light end. A desk or a paper edge is lighter than ink and
// drops out; the symbol's outermost bars, where a cylinder squeezes them,
// are found to the pixel. Empty when the area has no ink.
MatrixRegion ink_rows_and_columns(const GreyImage& image, const MatrixRegion& area) {
    constexpr double kInkShare = 0.25;
    constexpr double kTail = 0.02;
    constexpr int kMinInkPixels = 2;
    constexpr int kMaxGreyColumns = 3;
    std::size_t histogram[256] = {};
    auto at = [&](int x, int y) {
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    };
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            ++histogram[at(x, y)];
    const auto tail = static_cast<std::size_t>(kTail * area.width * area.height);
    int dark = 0, light = 255;
    for (std::size_t seen = histogram[0]; dark < 255 && seen <= tail;)
        seen += histogram[++dark];
    for (std::size_t seen = histogram[255]; light > 0 && seen <= tail;)
        seen += histogram[--light];
    const int ink = dark + static_cast<int>(kInkShare * (light - dark));
    std::vector<int> in_column(static_cast<std::size_t>(area.width), 0),
        in_row(static_cast<std::size_t>(area.height), 0);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            if (at(area.x + x, area.y + y) < ink) {
                ++in_column[static_cast<std::size_t>(x)];
                ++in_row[static_cast<std::size_t>(y)];
            }
    auto span = [](const std::vector<int>& counts) {
        int first = 0, last = static_cast<int>(counts.size()) - 1;
        while (first <= last && counts[static_cast<std::size_t>(first)] < kMinInkPixels)
            ++first;
        while (last >= first && counts[static_cast<std::size_t>(last)] < kMinInkPixels)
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
    auto column_has_grey = [&](int column) {
        for (int r = y; r < y + height; ++r)
            if (at(area.x + column, area.y + r) < middle)
                return true;
        return false;
    };
    for (int step = 0; step < kMaxGreyColumns && x > 0 && column_has_grey(x - 1); ++step) {
        --x;
        ++width;
    }
    for (int step = 0;
         step < kMaxGreyColumns && x + width < area.width && column_has_grey(x + width); ++step)
        ++width;
    return {area.x + x, area.y + y, width, height};
}

// The ink round `quad` (in the coordinates of the cut-out `box` of `image`),
// in the coordinates of `image`: the rectangle round its corners, a block of
// the corner search wider each way, trimmed to the rows and columns with ink.
MatrixRegion ink_extent(const Quad& quad, const MatrixRegion& box, const GreyImage& image) {
    constexpr int kSlack = 4;
    double left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (const PointF& p : quad) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int x0 = std::clamp(box.x + static_cast<int>(std::floor(left)) - kSlack, 0, image.width);
    const int y0 = std::clamp(box.y + static_cast<int>(std::floor(top)) - kSlack, 0, image.height);
    const int x1 = std::clamp(box.x + static_cast<int>(std::ceil(right)) + kSlack, x0, image.width);
    const int y1 =
        std::clamp(box.y + static_cast<int>(std::ceil(bottom)) + kSlack, y0, image.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return ink_rows_and_columns(image, {x0, y0, x1 - x0, y1 - y0});
}

} // namespace

void MultiPassReader::read_bar_cut_outs(const ScanPass& pass, const GreyImage& base,
                                        FoundList& found) {
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / recipe_.cut_out_share;
    std::size_t used = 0;
    SlantedBarFinder& finder = pass.candidates == Candidates::Bars ? any_tilt_finder_ : finder_;
    pdf417_upright_.start();
    for (const BarRegion& region : finder.find(base, std::max(pass.shrink, 1))) {
        if (used >= budget)
            break;
        const GreyImage cut = cut_out_bars(photo_, region, turned_);
        used += static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height);
        const std::size_t before = found.size();
        read_retrying(pass.reader, cut, found, Pixels::Resampled, false, small_side(), false);
        // Ladder step: a PDF417 symbol round the candidate turned upright by
        // the tilt of its own start and stop patterns (pdf417_upright.h).
        if (found.size() == before && pass.reader == PassReader::Zxing &&
            pass.candidates == Candidates::Bars)
            for (FoundSymbol& s : pdf417_upright_.read(photo_, region))
                found.push_back({in_zbar_form(std::move(s)), true});
        // Larger cut-outs are not up-scaled, but faint or blurred bars read
        // at their own size once stretched to the full grey range and once
        // sharpened across the bars.
        if (found.size() == before && pass.reader == PassReader::Zxing && options_.large_retries &&
            std::max(cut.width, cut.height) > small_side() && large_retries_left_ > 0) {
            --large_retries_left_;
            const GreyImage stretched = stretch_contrast_middle(cut, stretched_);
            read_copy(stretched, found);
            if (found.size() == before)
                read_copy(sharpen_across_bars(stretched, sharpened_), found);
            if (found.size() == before)
                read_copy(unroll_cylinder(stretched, recipe_.unroll_degrees, unrolled_), found);
        }
        // Quiet zones cut short by a dark, busy surround: read once more with
        // what lies beyond the bars made paper-light.
        if (found.size() == before && pass.reader == PassReader::Zxing && options_.whiten)
            if (const GreyImage whitened = whiten_beyond_bars(cut, whitened_); whitened.width > 0)
                read_copy(whitened, found);
        if (found.size() == before && pass.reader == PassReader::Zxing && options_.large_retries &&
            profile_retries_left_ > 0) {
            --profile_retries_left_;
            read_bar_profile(cut, found);
        }
    }
}

void MultiPassReader::read_bar_profile(const GreyImage& cut, FoundList& found) {
    profile_.take(cut);
    if (profile_.empty())
        return;
    // Drawn sharp, the profile has lost its grey levels: a text counts only
    // when ZBar and zxing-cpp's linear reader both give it, whatever its
    // format, each from any of the profile's copies. A profile holds no
    // matrix symbol.
    std::vector<FoundSymbol> by_zbar, by_zxing;
    auto read = [&](const GreyImage& copy) {
        if (copy.width <= 0)
            return false;
        if (std::optional<std::vector<FoundSymbol>> zbar = read_symbols(copy))
            for (FoundSymbol& symbol : *zbar)
                by_zbar.push_back(std::move(symbol));
        for (FoundSymbol& symbol : read_linear_code(copy))
            by_zxing.push_back(in_zbar_form(std::move(symbol)));
        for (const FoundSymbol& z : by_zbar)
            for (const FoundSymbol& x : by_zxing)
                if (z.data == x.data) {
                    found.push_back({z, false});
                    found.push_back({x, true});
                    return true;
                }
        return false;
    };
    if (read(profile_.drawn(recipe_.profile_rows, profiled_)))
        return;
    for (const double sigma : recipe_.deblur_sigmas)
        if (read(profile_.deblurred(sigma, recipe_.deblur_rounds, recipe_.profile_rows, profiled_)))
            return;
    for (const double degrees : recipe_.profile_unroll_degrees)
        if (read(profile_.unrolled(degrees, recipe_.profile_rows, profiled_)))
            return;
    for (const double ratio : recipe_.profile_slant_ratios)
        if (read(profile_.evened(ratio, recipe_.profile_rows, profiled_)) ||
            read(profile_.evened(1 / ratio, recipe_.profile_rows, profiled_)))
            return;
}

void MultiPassReader::read_square_cut_outs(const ScanPass& pass, const GreyImage& base,
                                           FoundList& found) {
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / recipe_.cut_out_share;
    std::size_t used = 0;
    const int shrink = std::max(pass.shrink, 1);
    auto read = [&](const GreyImage& image, Pixels pixels = Pixels::Resampled, int row_stride = 0) {
        used += static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        const std::size_t before = found.size();
        read_with(pass.reader, image, found, pixels, row_stride);
        return found.size() != before;
    };
    for (const MatrixRegion& box : square_finder_.find(base, shrink, photo_.width, photo_.height)) {
        if (used >= budget)
            break;
        const std::size_t before_patch = found.size();
        // Large patches have large modules: they are read from a shrunk copy
        // of the photo, at most about recipe_.max_square_side pixels on a side.
        const int side = std::max(box.width, box.height);
        const int max_side = pass.reader == PassReader::Zxing ? recipe_.max_zxing_square_side
                                                              : recipe_.max_square_side;
        const int factor = side > 2 * max_side ? 4 : side > max_side ? 2 : 1;
        const GreyImage source = shrunk(factor);
        const MatrixRegion scaled{box.x / factor, box.y / factor,
                                  std::min(box.width / factor, source.width - box.x / factor),
                                  std::min(box.height / factor, source.height - box.y / factor)};
        if (scaled.width <= 0 || scaled.height <= 0)
            continue;
        // The straight cut-out is a view into the image: rows keep their
        // stride, nothing is copied.
        const GreyImage straight{
            source.pixels + static_cast<std::ptrdiff_t>(scaled.y) * source.width + scaled.x,
            scaled.width, scaled.height};
        if (read(straight, Pixels::Own, source.width))
            continue;
        // zxing-cpp 1.4 reads matrix symbols tilted by a few degrees only:
        // a tilted grid is turned straight.
        const double degrees = grid_degrees(straight, source.width);
        if (std::abs(degrees) >= recipe_.min_turn_degrees &&
            read(cut_out_turned(source, scaled, degrees, 1, turned_)))
            continue;
        // A small patch once more at half size, where noise and blur average
        // away.
        if (factor == 1) {
            const GreyImage half = shrunk(2);
            const MatrixRegion half_box{box.x / 2, box.y / 2, box.width / 2, box.height / 2};
            if (read(cut_out_turned(half, half_box,
                                    std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1,
                                    turned_)))
                continue;
        }
        // The corners of the symbol's ink, for the straightened and the
        // unrolled copies.
        const std::optional<Quad> quad =
            pass.reader == PassReader::Zxing && (options_.straighten || options_.large_retries)
                ? symbol_corners(straight, source.width)
                : std::nullopt;
        // A symbol seen at a slant, straightened to its four corners.
        if (pass.reader == PassReader::Zxing && options_.straighten)
            if (quad) {
                double longest = 0;
                for (std::size_t i = 0; i < quad->size(); ++i)
                    longest = std::max(longest, std::hypot((*quad)[i].x - (*quad)[(i + 1) % 4].x,
                                                           (*quad)[i].y - (*quad)[(i + 1) % 4].y));
                const int side = std::clamp(static_cast<int>(longest), recipe_.min_straight_side,
                                            recipe_.max_straight_side);
                if (read(straighten_quad(straight, source.width, *quad, side,
                                         side / recipe_.straight_margin_share, straightened_)))
                    continue;
            }
        // Ladder step: a DataMatrix or Aztec symbol found by its own outline
        // (its modules' ink, to the pixel), straightened on paper and read by
        // the matrix reader, small ones up-scaled too (symbol_outline.h).
        if (pass.reader == PassReader::Zxing && options_.straighten) {
            const std::size_t before = found.size();
            for (FoundSymbol& s : outline_reader_.read(straight, source.width))
                found.push_back({in_zbar_form(std::move(s)), true});
            if (found.size() != before)
                continue;
        }
        // A small patch, whose modules may be too small for the reader's
        // edge finders, up-scaled, stretched and turned.
        if (pass.reader == PassReader::Zxing &&
            std::max(scaled.width, scaled.height) <= small_side()) {
            const int retries_before = retries_left_;
            const GreyImage cut = cut_out_turned(
                source, scaled, std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1,
                turned_);
            read_retrying(pass.reader, cut, found, Pixels::Resampled, true);
            if (found.size() == before_patch && retries_left_ < retries_before)
                read_at_scales(cut, found);
        } else if (pass.reader == PassReader::Zxing && options_.large_retries &&
                   large_retries_left_ > 0) {
            // A larger patch, out of focus: each pixel against the mean
            // round it over about a module, which brings blurred modules
            // back apart.
            --large_retries_left_;
            read_copy(
                boost_local_contrast(
                    cut_out_turned(source, scaled,
                                   std::abs(degrees) >= recipe_.min_turn_degrees ? degrees : 0, 1,
                                   turned_),
                    boosted_, recipe_.blurred_module_radius, recipe_.blurred_module_gain),
                found);
            // A label round a bottle or tube: the symbol's own extent
            // unrolled.
            if (found.size() == before_patch && quad)
                read_unrolled(source, ink_extent(*quad, scaled, source), found);
        }
    }
}

void MultiPassReader::read_unrolled(const GreyImage& source, const MatrixRegion& symbol,
                                    FoundList& found) {
    if (symbol.width < recipe_.min_straight_side || symbol.height <= 0)
        return;
    const GreyImage cut = sample_grid(
        source, symbol.width, symbol.height,
        {static_cast<double>(symbol.x), static_cast<double>(symbol.y)}, {1, 0}, {0, 1}, turned_);
    const int margin =
        std::max(recipe_.min_unrolled_margin, symbol.height / recipe_.straight_margin_share);
    const std::size_t before = found.size();
    for (const double degrees : recipe_.square_unroll_degrees) {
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

MultiPassReader::MultiPassReader(std::vector<ScanPass> extras, ReaderOptions options)
    : MultiPassReader(reading_recipe(), options) {
    recipe_.passes = std::move(extras);
}

void MultiPassReader::start_photo(const GreyImage& photo) {
    photo_ = photo;
    for (Shrunk& s : shrunk_)
        s.ready = false;
}

void MultiPassReader::free_scratch(std::size_t keep) {
    for (Shrunk& s : shrunk_) {
        s.pixels.trim(keep);
        s.ready = false;
        s.image = {};
    }
    turned_.trim(keep);
    outline_reader_.trim(keep);
    pdf417_upright_.trim(keep);
    for (ByteBuffer* copy :
         {&sharpened_, &straightened_, &whitened_, &unrolled_, &boosted_, &profiled_, &margined_})
        copy->trim(keep);
}

void MultiPassReader::trim(std::size_t keep) {
    free_scratch(keep);
    photo_ = {};
}

GreyImage MultiPassReader::shrunk(int factor) {
    if (factor <= 1)
        return photo_;
    auto it = std::find_if(shrunk_.begin(), shrunk_.end(),
                           [factor](const Shrunk& s) { return s.factor == factor; });
    if (it == shrunk_.end()) {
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

void MultiPassReader::read_with(PassReader reader, const GreyImage& image, FoundList& found,
                                Pixels pixels, int row_stride) {
    if (image.width <= 0 || image.height <= 0)
        return;
    switch (reader) {
    case PassReader::ZBar:
        if (auto symbols = read_symbols(image))
            for (FoundSymbol& symbol : *symbols)
                found.push_back({std::move(symbol), false});
        break;
    case PassReader::Matrix:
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
}

void MultiPassReader::read_copy(const GreyImage& copy, FoundList& found) {
    // Both readers on each copy: ZBar finds thin bars that zxing-cpp does not,
    // and the other way round. Interpolated bars give checksum-valid wrong
    // EAN/UPC digits: an EAN/UPC text from a copy counts only when both
    // readers give it.
    FoundList zbar, zxing;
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

void MultiPassReader::read_at_scales(const GreyImage& image, FoundList& found) {
    // A symbol of two pixels a module or less: where zxing-cpp's detectors
    // place its corners depends on the sampling, and each scale and
    // binariser loses different modules. Matrix formats only: their error
    // correction keeps a misread module from giving a wrong text.
    const std::size_t before = found.size();
    double made = 0;
    GreyImage up;
    for (const ScaledRead& read : recipe_.small_symbol_reads) {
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

void MultiPassReader::read_retrying(PassReader reader, const GreyImage& image, FoundList& found,
                                    Pixels pixels, bool skip_plain, int small_side, bool turn) {
    const std::size_t before = found.size();
    if (!skip_plain)
        read_with(reader, image, found, pixels);
    if (small_side <= 0)
        small_side = this->small_side();
    if (found.size() != before || !options_.small_retries || reader != PassReader::Zxing ||
        std::max(image.width, image.height) > small_side || retries_left_ <= 0)
        return;
    --retries_left_;
    auto read_both = [&](const GreyImage& copy) {
        read_copy(copy, found);
        return found.size() != before;
    };
    const GreyImage up = upscale_2x(image, upscaled_);
    if (read_both(up))
        return;
    const GreyImage stretched = stretch_contrast(up, stretched_);
    if (read_both(stretched))
        return;
    // Blurred modules: their edges steepened.
    if (read_both(sharpen(stretched, sharpened_)))
        return;
    // Cut-outs of bars stand upright already.
    if (!turn)
        return;
    for (const double degrees : recipe_.retry_degrees)
        if (read_both(turn_image(stretched, degrees, retry_turned_)))
            return;
}

int MultiPassReader::small_side() const {
    return options_.small_side > 0 ? options_.small_side : recipe_.small_side;
}

int MultiPassReader::small_photo_side() const {
    return options_.small_photo_side > 0 ? options_.small_photo_side : recipe_.small_photo_side;
}

std::vector<FoundSymbol> MultiPassReader::read_pass(const ScanPass& pass) {
    std::vector<FoundSymbol> symbols;
    for (Found& f : read_pass_found(pass))
        symbols.push_back(std::move(f.symbol));
    return symbols;
}

MultiPassReader::FoundList MultiPassReader::read_pass_found(const ScanPass& pass) {
    FoundList found;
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
    if (pass.reader != PassReader::ZBar && whole_photo &&
        static_cast<std::size_t>(photo_.width) * static_cast<std::size_t>(photo_.height) >
            kKeptBufferBytes)
        free_scratch(0);
    const GreyImage base = shrunk(pass.shrink);
    if (base.width <= 0 || base.height <= 0)
        return found;
    if (pass.cut_outs) {
        if (pass.candidates == Candidates::Squares)
            read_square_cut_outs(pass, base, found);
        else
            read_bar_cut_outs(pass, base, found);
    } else if (pass.degrees != 0) {
        // A long, narrow image turned fills a canvas many times its size,
        // which costs ZBar dearly (its time grows faster than the width):
        // such images get no turned pass.
        const Size canvas = turned_size(base.width, base.height, pass.degrees);
        const double growth = static_cast<double>(canvas.width) * canvas.height /
                              (static_cast<double>(base.width) * base.height);
        if (growth <= recipe_.max_turn_growth)
            read_with(pass.reader, turn_image(base, pass.degrees, turned_), found,
                      Pixels::Resampled);
    } else if (std::max(base.width, base.height) <= small_photo_side()) {
        // A small photo whole, up-scaled when the plain read finds nothing;
        // large photos never: their labels are read from cut-outs.
        read_retrying(pass.reader, base, found, Pixels::Own, false, small_photo_side());
        // Ladder step: a small photo cropped to a matrix symbol (no candidate
        // box holds less than the photo) read from the symbol's own outline.
        if (found.empty() && pass.reader == PassReader::Zxing && options_.straighten)
            for (FoundSymbol& s : outline_reader_.read(base))
                found.push_back({in_zbar_form(std::move(s)), true});
    } else {
        read_with(pass.reader, base, found, Pixels::Own);
    }
    return found;
}

std::optional<PhotoSymbols> MultiPassReader::read(const GreyImage& photo) {
    std::optional<std::vector<FoundSymbol>> full_size = read_symbols(photo);
    if (!full_size)
        return std::nullopt;
    TextTally texts(std::move(*full_size));
    start_photo(photo);
    for (std::size_t p = 0; p < recipe_.passes.size(); ++p)
        for (Found& f : read_pass_found(recipe_.passes[p]))
            texts.note(std::move(f.symbol), f.by_zxing, p + 1);

    // Nothing read at all: faint print that neither reader's binariser
    // separates from its paper, read once more with its local contrast
    // raised (large photos at half size).
    if (texts.empty() && options_.large_retries) {
        FoundList faint;
        const GreyImage base =
            std::max(photo_.width, photo_.height) > recipe_.max_boosted_side ? shrunk(2) : photo_;
        read_copy(boost_local_contrast(base, boosted_), faint);
        for (Found& f : faint)
            if (worth_adding(f.symbol))
                texts.note(std::move(f.symbol), f.by_zxing, recipe_.passes.size() + 1);
    }
    return std::move(texts).settle(options_.cross_check);
}

} // namespace plotwell
