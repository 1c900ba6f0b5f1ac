#include "photos/barcode_passes.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <zbar.h>

#include "base/utf8.h"
#include "photos/barcode_reader.h"
#include "photos/grey_transform.h"
#include "photos/zxing_reader.h"

namespace plotwell {

using namespace zbar;

namespace {

// Noise and the bars of other symbols give false interleaved 2 of 5 reads of
// six or eight digits, often in several passes alike; ITF-14 and other real
// uses are longer.
constexpr std::size_t MIN_EXTRA_I25_DIGITS = 10;

// Turned canvases at most this many times the image: 4:3 photos turned by 45
// degrees need 2.04, 16:9 ones 2.17.
constexpr double MAX_TURN_GROWTH = 2.5;

} // namespace

const std::vector<ScanPass>& extra_scan_passes(bool matrix_reader) {
    // Chosen from measurements on phone-size bench photos (bench/barcode):
    // half size reads noisy photos; upright cut-outs of slanted bars, searched
    // for at half size (small labels) and at a quarter (large ones), read
    // tilted 1D labels down to the smallest that the full-size photo
    // resolves; a third of the size turned by 45 degrees catches large
    // tilted labels in noisy photos, where the search finds too little.
    static const std::vector<ScanPass> zbar = {{2, 0}, {2, 0, true}, {4, 0, true}, {3, 45}};
    // The matrix reader on the whole photo reads large symbols; small ones
    // (down to a tenth of the frame wide) only from cut-outs: of square
    // patches, searched for at a quarter size, and of PDF417's bars, whose
    // narrowest are lost at a quarter, at half size.
    static const std::vector<ScanPass> all = [] {
        std::vector<ScanPass> passes = zbar;
        passes.push_back({1, 0, false, PassReader::Matrix});
        passes.push_back({4, 0, true, PassReader::Matrix, Candidates::Squares});
        passes.push_back({2, 0, true, PassReader::Matrix, Candidates::Bars});
        return passes;
    }();
    return matrix_reader ? all : zbar;
}

MultiPassReader::MultiPassReader() : MultiPassReader(extra_scan_passes()) {}

namespace {

// At most this share of the photo's pixels in the cut-outs of one pass.
constexpr std::size_t CUT_OUT_SHARE = 4;

// Square cut-outs tilted less than this are read as they lie.
constexpr double MIN_TURN_DEGREES = 4;

// Square cut-outs larger than this on a side are read from a shrunk copy.
constexpr int MAX_SQUARE_SIDE = 800;

void read_with(PassReader reader, const GreyImage& image, std::vector<FoundSymbol>& found,
               int row_stride = 0) {
    if (image.width <= 0 || image.height <= 0)
        return;
    if (reader == PassReader::Matrix) {
        for (FoundSymbol& symbol : read_matrix_codes(image, row_stride))
            found.push_back(std::move(symbol));
    } else if (auto symbols = read_symbols(image)) {
        for (FoundSymbol& symbol : *symbols)
            found.push_back(std::move(symbol));
    }
}

} // namespace

void MultiPassReader::read_bar_cut_outs(const ScanPass& pass, const GreyImage& base,
                                        std::vector<FoundSymbol>& found) {
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / CUT_OUT_SHARE;
    std::size_t used = 0;
    SlantedBarFinder& finder =
        pass.candidates == Candidates::Bars ? any_tilt_finder_ : finder_;
    for (const BarRegion& region : finder.find(base, std::max(pass.shrink, 1))) {
        if (used >= budget)
            break;
        const GreyImage cut = cut_out_bars(photo_, region, turned_);
        used += static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height);
        read_with(pass.reader, cut, found);
    }
}

void MultiPassReader::read_square_cut_outs(const ScanPass& pass, const GreyImage& base,
                                           std::vector<FoundSymbol>& found) {
    const std::size_t budget = static_cast<std::size_t>(photo_.width) *
                               static_cast<std::size_t>(photo_.height) / CUT_OUT_SHARE;
    std::size_t used = 0;
    const int shrink = std::max(pass.shrink, 1);
    auto read = [&](const GreyImage& image, int row_stride = 0) {
        used += static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        const std::size_t before = found.size();
        read_with(pass.reader, image, found, row_stride);
        return found.size() != before;
    };
    for (const MatrixRegion& box : square_finder_.find(base, shrink, photo_.width, photo_.height)) {
        if (used >= budget)
            break;
        // Large patches have large modules: they are read from a shrunk copy
        // of the photo, at most about MAX_SQUARE_SIDE pixels on a side.
        const int side = std::max(box.width, box.height);
        const int factor = side > 2 * MAX_SQUARE_SIDE ? 4 : side > MAX_SQUARE_SIDE ? 2 : 1;
        const GreyImage source = shrunk(factor);
        const MatrixRegion scaled{box.x / factor, box.y / factor,
                                  std::min(box.width / factor, source.width - box.x / factor),
                                  std::min(box.height / factor, source.height - box.y / factor)};
        if (scaled.width <= 0 || scaled.height <= 0)
            continue;
        // The straight cut-out is a view into the image: rows keep their
        // stride, nothing is copied.
        const GreyImage straight{source.pixels +
                                     static_cast<std::ptrdiff_t>(scaled.y) * source.width +
                                     scaled.x,
                                 scaled.width, scaled.height};
        if (read(straight, source.width))
            continue;
        // zxing-cpp 1.4 reads matrix symbols tilted by a few degrees only:
        // a tilted grid is turned straight.
        const double degrees = grid_degrees(straight, source.width);
        if (std::abs(degrees) >= MIN_TURN_DEGREES &&
            read(cut_out_turned(source, scaled, degrees, 1, turned_)))
            continue;
        // A small patch once more at half size, where noise and blur average
        // away.
        if (factor == 1) {
            const GreyImage half = shrunk(2);
            const MatrixRegion half_box{box.x / 2, box.y / 2, box.width / 2, box.height / 2};
            read(cut_out_turned(half, half_box, std::abs(degrees) >= MIN_TURN_DEGREES ? degrees : 0,
                                1, turned_));
        }
    }
}

MultiPassReader::MultiPassReader(std::vector<ScanPass> extras) : extras_(std::move(extras)) {}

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

std::vector<FoundSymbol> MultiPassReader::read_pass(const ScanPass& pass) {
    std::vector<FoundSymbol> found;
    auto read = [&found, &pass](const GreyImage& image) { read_with(pass.reader, image, found); };
    // The matrix reader on the whole photo holds a copy of it as large as
    // the photo (its binarised bits, a byte each), the largest scratch of
    // all passes: for a large photo the shrunk and turned copies are given
    // up first (made again, from the photo, where a later pass wants them),
    // so that reading the photo peaks at about twice its grey pixels rather
    // than nearly three times.
    const bool whole_photo = pass.shrink <= 1 && !pass.cut_outs && pass.degrees == 0;
    if (pass.reader == PassReader::Matrix && whole_photo &&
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
        if (growth <= MAX_TURN_GROWTH)
            read(turn_image(base, pass.degrees, turned_));
    } else {
        read(base);
    }
    return found;
}

std::optional<PhotoSymbols> MultiPassReader::read(const GreyImage& photo) {
    std::optional<std::vector<FoundSymbol>> full_size = read_symbols(photo);
    if (!full_size)
        return std::nullopt;
    PhotoSymbols symbols{std::move(*full_size), {}};
    start_photo(photo);
    std::unordered_set<std::string> known;
    for (const FoundSymbol& symbol : symbols.full_size)
        known.insert(symbol.data);
    for (const ScanPass& pass : extras_) {
        for (FoundSymbol& symbol : read_pass(pass)) {
            if (known.contains(symbol.data))
                continue;
            // Noise can give a Code 128 symbol with no data at all.
            if (symbol.data.empty() || utf8::validation_error(symbol.data))
                continue;
            if (symbol.type == ZBAR_I25 && symbol.data.size() < MIN_EXTRA_I25_DIGITS)
                continue;
            known.insert(symbol.data);
            symbols.added.push_back(std::move(symbol));
        }
    }
    return symbols;
}

} // namespace plotwell
