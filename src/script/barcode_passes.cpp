/*
 * Finds the barcodes in one grey photo by letting ZBar look at several versions of it. The
 * full-size pass gives the base list, and if it fails no other pass runs. Each extra pass then
 * scans the photo shrunk, turned or both, and adds the texts not yet known. start_photo must come
 * before pass_image for each photo, since it marks the cached shrunken copies of the previous
 * photo as stale.
 */
#include "script/barcode_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <unordered_set>

#include <zbar.h>

#include "config/utf8.h"
#include "script/barcode_reader.h"

namespace plotwell {

using namespace zbar;

const std::vector<ScanPass>& extra_scan_passes() {
    static const std::vector<ScanPass> passes = {
        {2, 0}, {4, 0}, {2, 22.5}, {2, -22.5}, {2, 45},
    };
    return passes;
}

std::optional<std::vector<FoundSymbol>> read_symbols(const GreyImage& image) {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_t* zimage = zbar_image_create();
    if (scanner == nullptr || zimage == nullptr) {
        if (zimage != nullptr)
            zbar_image_destroy(zimage);
        if (scanner != nullptr)
            zbar_image_scanner_destroy(scanner);
        return std::nullopt;
    }
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(image.width),
                        static_cast<unsigned>(image.height));
    // The null cleanup handler leaves the pixels with the caller. ZBar reads them in place, so
    // they must stay valid until the image is destroyed below.
    zbar_image_set_data(zimage, image.pixels,
                        static_cast<unsigned long>(image.width) *
                            static_cast<unsigned long>(image.height),
                        nullptr);
    std::optional<std::vector<FoundSymbol>> found;
    if (zbar_scan_image(scanner, zimage) >= 0) {
        // An image without symbols thus gives an empty list, distinct from the nullopt of a failed
        // scan.
        found.emplace();
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage); symbol != nullptr;
             symbol = zbar_symbol_next(symbol))
            found->push_back({static_cast<int>(zbar_symbol_get_type(symbol)),
                              std::string(zbar_symbol_get_data(symbol),
                                          zbar_symbol_get_data_length(symbol))});
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

// Source rows are taken as packed, width bytes apart. A 1001 x 7 image at factor 4 gives 250 x 1;
// a side shorter than the factor becomes 0.
GreyImage shrink_box(const GreyImage& source, int factor, ByteBuffer& out) {
    const int w = source.width / factor;
    const int h = source.height / factor;
    std::uint8_t* dst = out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const unsigned area = static_cast<unsigned>(factor * factor);
    const std::size_t stride = static_cast<std::size_t>(source.width);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* top = source.pixels + static_cast<std::size_t>(y) * factor * stride;
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        // Same rounding as the general loop below: 10, 11, 12 and 14 sum to 47, and (47 + 2) >> 2
        // = 12 for a mean of 11.75.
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
                const std::uint8_t* p = top + static_cast<std::size_t>(dy) * stride +
                                        static_cast<std::size_t>(x) * factor;
                for (int dx = 0; dx < factor; ++dx)
                    sum += p[dx];
            }
            row[x] = static_cast<std::uint8_t>((sum + area / 2) / area);
        }
    }
    return {dst, w, h};
}

GreyImage turn_image(const GreyImage& source, double degrees, ByteBuffer& out) {
    constexpr std::uint8_t FILL = 128;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double sw = source.width, sh = source.height;
    // The bounding box of the turned image: 100 x 100 at 45 degrees needs 141.42, so 142. The
    // small subtraction absorbs floating-point noise: at 90 degrees the cosine is about 6e-17
    // instead of 0, and a side of 50 could become 51.
    const int w = static_cast<int>(std::ceil(sw * std::abs(c) + sh * std::abs(s) - 1e-6));
    const int h = static_cast<int>(std::ceil(sw * std::abs(s) + sh * std::abs(c) - 1e-6));
    std::uint8_t* dst = out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));

    // Output pixel centre (dx, dy) from the canvas centre comes from source
    // point (dx c - dy s, dx s + dy c) from the image centre: seen with y
    // pointing down, the content turns counter-clockwise. Fixed point, 16
    // fraction bits, bilinear between the four nearest source pixels.
    constexpr int FRAC = 16;
    constexpr double ONE = 1 << FRAC;
    const std::int64_t step_u = std::llround(c * ONE), step_v = std::llround(s * ONE);
    const std::int64_t max_u = static_cast<std::int64_t>(source.width - 1) << FRAC;
    const std::int64_t max_v = static_cast<std::int64_t>(source.height - 1) << FRAC;
    const std::size_t stride = static_cast<std::size_t>(source.width);
    for (int y = 0; y < h; ++y) {
        const double dy = y + 0.5 - h / 2.0;
        const double dx0 = 0.5 - w / 2.0;
        // Each row start is computed afresh, so the rounding error of the fixed-point steps builds
        // up along one row only.
        std::int64_t u = std::llround((dx0 * c - dy * s + sw / 2 - 0.5) * ONE);
        std::int64_t v = std::llround((dx0 * s + dy * c + sh / 2 - 0.5) * ONE);
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x, u += step_u, v += step_v) {
            // Bilinear reading also needs the right and lower neighbours, so iu may reach width -
            // 2 at most and iv height - 2. Without this test p[stride + 1] could lie outside the
            // image.
            if (u < 0 || v < 0 || u >= max_u || v >= max_v) {
                row[x] = FILL;
                continue;
            }
            const auto iu = static_cast<std::size_t>(u >> FRAC);
            const auto iv = static_cast<std::size_t>(v >> FRAC);
            const auto fu = static_cast<unsigned>(u & ((1 << FRAC) - 1)) >> 8; // 8 bits
            const auto fv = static_cast<unsigned>(v & ((1 << FRAC) - 1)) >> 8;
            const std::uint8_t* p = source.pixels + iv * stride + iu;
            const unsigned top = p[0] * (256 - fu) + p[1] * fu;
            const unsigned bottom = p[stride] * (256 - fu) + p[stride + 1] * fu;
            // The weights of each direction add up to 256, which leaves 16 fraction bits, and
            // 32768 rounds them. Four white pixels give 255 * 65536 + 32768, which fits 32 bits
            // and shifts back to 255.
            row[x] = static_cast<std::uint8_t>((top * (256 - fv) + bottom * fv + 32768u) >> 16);
        }
    }
    return {dst, w, h};
}

MultiPassReader::MultiPassReader() : MultiPassReader(extra_scan_passes()) {}

MultiPassReader::MultiPassReader(std::vector<ScanPass> extras) : extras_(std::move(extras)) {}

void MultiPassReader::start_photo(const GreyImage& photo) {
    photo_ = photo;
    // The entries stay, so their buffers can serve the next photo.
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
    // The default passes ask for factor 2 four times per photo; it is computed once.
    if (!it->ready) {
        it->image = shrink_box(photo_, factor, it->pixels);
        it->ready = true;
    }
    return it->image;
}

GreyImage MultiPassReader::pass_image(const ScanPass& pass) {
    const GreyImage base = shrunk(pass.shrink);
    if (pass.degrees == 0)
        return base;
    return turn_image(base, pass.degrees, turned_);
}

std::optional<std::vector<std::string>> MultiPassReader::read(const GreyImage& photo) {
    std::optional<std::vector<std::string>> texts = read_barcodes(photo);
    if (!texts)
        return texts;
    start_photo(photo);
    std::unordered_set<std::string> known(texts->begin(), texts->end());
    std::map<std::string, std::size_t> i25_seen; // text -> passes that read it
    for (const ScanPass& pass : extras_) {
        const GreyImage image = pass_image(pass);
        // A photo with a side shorter than the shrink factor leaves nothing to scan.
        if (image.width <= 0 || image.height <= 0)
            continue;
        const std::optional<std::vector<FoundSymbol>> symbols = read_symbols(image);
        if (!symbols)
            continue;
        // Lets a text count once per pass, so two copies of a label in one photo do not confirm
        // each other.
        std::unordered_set<std::string> in_this_pass;
        for (const FoundSymbol& symbol : *symbols) {
            if (known.contains(symbol.data) || !in_this_pass.insert(symbol.data).second)
                continue;
            if (utf8::validation_error(symbol.data))
                continue;
            // A text first read by pass {2, 0} only gets count 1; a second reading by {2, 45}
            // makes it 2 and lets it through.
            if (symbol.type == ZBAR_I25 && ++i25_seen[symbol.data] < 2)
                continue;
            known.insert(symbol.data);
            texts->push_back(symbol.data);
        }
    }
    return texts;
}

} // namespace plotwell
