#include "photos/barcode_passes.h"

#include <algorithm>
#include <unordered_set>

#include <zbar.h>

#include "base/utf8.h"
#include "photos/barcode_reader.h"
#include "photos/grey_transform.h"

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

const std::vector<ScanPass>& extra_scan_passes() {
    // Chosen from measurements on phone-size bench photos (bench/barcode):
    // half size reads noisy photos; upright cut-outs of slanted bars, searched
    // for at half size (small labels) and at a quarter (large ones), read
    // tilted 1D labels down to the smallest that the full-size photo
    // resolves; a third of the size turned by 45 degrees catches large
    // tilted labels in noisy photos, where the search finds too little.
    static const std::vector<ScanPass> passes = {{2, 0}, {2, 0, true}, {4, 0, true}, {3, 45}};
    return passes;
}

MultiPassReader::MultiPassReader() : MultiPassReader(extra_scan_passes()) {}

MultiPassReader::MultiPassReader(std::vector<ScanPass> extras) : extras_(std::move(extras)) {}

void MultiPassReader::start_photo(const GreyImage& photo) {
    photo_ = photo;
    for (Shrunk& s : shrunk_)
        s.ready = false;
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
    auto read = [&found](const GreyImage& image) {
        if (image.width <= 0 || image.height <= 0)
            return;
        if (auto symbols = read_symbols(image))
            for (FoundSymbol& symbol : *symbols)
                found.push_back(std::move(symbol));
    };
    const GreyImage base = shrunk(pass.shrink);
    if (base.width <= 0 || base.height <= 0)
        return found;
    if (pass.cut_outs) {
        // At most a quarter of the photo's pixels in cut-outs.
        const std::size_t budget =
            static_cast<std::size_t>(photo_.width) * static_cast<std::size_t>(photo_.height) / 4;
        std::size_t used = 0;
        for (const BarRegion& region : finder_.find(base, std::max(pass.shrink, 1))) {
            if (used >= budget)
                break;
            const GreyImage cut = cut_out_bars(photo_, region, turned_);
            used += static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height);
            read(cut);
        }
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

std::optional<std::vector<std::string>> MultiPassReader::read(const GreyImage& photo) {
    std::optional<std::vector<std::string>> texts = read_barcodes(photo);
    if (!texts)
        return texts;
    start_photo(photo);
    std::unordered_set<std::string> known(texts->begin(), texts->end());
    for (const ScanPass& pass : extras_) {
        for (const FoundSymbol& symbol : read_pass(pass)) {
            if (known.contains(symbol.data))
                continue;
            // Noise can give a Code 128 symbol with no data at all.
            if (symbol.data.empty() || utf8::validation_error(symbol.data))
                continue;
            if (symbol.type == ZBAR_I25 && symbol.data.size() < MIN_EXTRA_I25_DIGITS)
                continue;
            known.insert(symbol.data);
            texts->push_back(symbol.data);
        }
    }
    return texts;
}

} // namespace plotwell
