#pragma once
// More passes over the same decoded photo, after ZBar's full-size one:
// ZBar on shrunk copies (sensor noise averages out, and large codes read
// better), turned copies and upright cut-outs of slanted bars (ZBar follows
// only rows and columns, so a 1D label tilted by more than about 15 degrees
// is missed otherwise); then zxing-cpp, for the matrix symbologies that ZBar
// cannot read, on the whole photo and on cut-outs of candidate regions.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "barcodes/bar_profile.h"
#include "barcodes/bar_regions.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/matrix_regions.h"
#include "barcodes/pdf417_upright.h"
#include "barcodes/recipe.h"
#include "barcodes/symbol_outline.h"
#include "barcodes/text_rules.h"
#include "imaging/byte_buffer.h"

namespace plotwell {

// The passes that follow the full-size one, in order: the ZBar passes, then,
// with `matrix_reader`, zxing-cpp's passes (reading_recipe's).
const std::vector<ScanPass>& extra_scan_passes(bool matrix_reader = true);

struct ReaderOptions {
    // EAN/UPC texts that conflict on one photo settled by text_rules.h.
    bool cross_check = true;
    // Small photos and small cut-outs read again up-scaled, stretched,
    // sharpened and turned when a plain read finds nothing in them.
    bool small_retries = true;
    // Hard labels that the plain reads miss, read from made copies: bar
    // cut-outs larger than the small ones at their own size, stretched by
    // the levels of their middle, sharpened across the bars and unrolled as
    // if round a tube; larger square cut-outs high-passed and the extent
    // of their ink unrolled at several reaches; a photo that gives nothing
    // with its local contrast raised (grey_transform.h).
    bool large_retries = true;
    // Square cut-outs that nothing else reads straightened to their four
    // corners (quad_straighten.h).
    bool straighten = true;
    // Bar cut-outs that nothing reads read again with what lies beyond
    // their bars made paper-light (whiten_beyond_bars).
    bool whiten = true;
    // The longest side of a small cut-out and of a small photo; 0 = the
    // recipe's. Set by the benchmark's sweep only.
    int small_side = 0;
    int small_photo_side = 0;
};

// Reads photos with the full-size pass and then the extra passes. One reader
// per thread: it keeps its scratch images between photos.
class MultiPassReader {
public:
    MultiPassReader();
    explicit MultiPassReader(Recipe recipe, ReaderOptions options = {});
    // The build's recipe with other passes.
    explicit MultiPassReader(std::vector<ScanPass> extras, ReaderOptions options = {});

    // The symbols of the full-size pass, exactly as read_symbols gives them,
    // and apart the symbols whose texts only the extra passes found, in the
    // order found. An extra pass adds a text only when it is neither empty
    // nor invalid UTF-8, and an interleaved 2 of 5 text only when it has at
    // least 10 digits (shorter ones come from noise and from the bars of
    // other symbols). nullopt when ZBar refuses the photo.
    std::optional<PhotoSymbols> read(const GreyImage& photo);

    // Frees the scratch images that a large photo grew past `keep` bytes;
    // smaller ones are kept for the next photo.
    void trim(std::size_t keep);

    // One pass on its own, for measurement: start_photo, then read_pass as
    // often as wanted. Shrunk copies are kept until the next photo.
    void start_photo(const GreyImage& photo);
    std::vector<FoundSymbol> read_pass(const ScanPass& pass);

private:
    struct Found {
        FoundSymbol symbol;
        bool by_zxing = false;
    };
    using FoundList = std::vector<Found>;

    // Whether an image holds the photo's own pixels (the photo, a box-shrunk
    // copy, a straight cut-out) or resampled ones (up-scaled, turned,
    // straightened, stretched, ...): zxing-cpp looks for Micro QR in the
    // former only (zxing_reader.h says why).
    enum class Pixels { Own, Resampled };
    void read_with(PassReader reader, const GreyImage& image, FoundList& found, Pixels pixels,
                   int row_stride = 0);
    // A made copy (up-scaled, stretched, whitened...) read by both libraries;
    // an EAN/UPC text counts only when both give it.
    void read_copy(const GreyImage& copy, FoundList& found);
    // A bar cut-out that nothing reads, read from its profile down the bars:
    // as it is, then with blur of a few widths undone; a text counts only
    // when both libraries give it.
    void read_bar_profile(const GreyImage& cut, FoundList& found);
    // A plain read of `image` (packed, its pixels as `pixels` says); when it
    // finds nothing and the image is
    // small, reads of it up-scaled, contrast-stretched, sharpened and turned.
    // `skip_plain`: the plain read was done already. `small_side`: longer
    // sides up to this are small. `turn`: turned copies too. At most a few
    // images per pass are read again.
    void read_retrying(PassReader reader, const GreyImage& image, FoundList& found, Pixels pixels,
                       bool skip_plain = false, int small_side = 0, bool turn = true);
    // A small square cut-out that nothing else reads, read by the matrix
    // reader at several scales and with both of its binarisers.
    void read_at_scales(const GreyImage& image, FoundList& found);
    // A larger square cut-out that nothing else reads, `symbol` (the extent
    // of its ink in `source`) unrolled as if wrapped round a bottle or tube
    // at a few reaches, with a paper-grey border; the matrix reader only.
    void read_unrolled(const GreyImage& source, const MatrixRegion& symbol, FoundList& found);
    int small_side() const;
    int small_photo_side() const;
    FoundList read_pass_found(const ScanPass& pass);
    // Frees the shrunk and turned copies that have grown past `keep` bytes.
    void free_scratch(std::size_t keep);

    struct Shrunk {
        int factor = 0;
        bool ready = false;
        GreyImage image;
        ByteBuffer pixels;
    };

    GreyImage shrunk(int factor);
    void read_bar_cut_outs(const ScanPass& pass, const GreyImage& base, FoundList& found);
    void read_square_cut_outs(const ScanPass& pass, const GreyImage& base, FoundList& found);

    Recipe recipe_;
    ReaderOptions options_;
    GreyImage photo_;
    std::vector<Shrunk> shrunk_; // one per shrink factor in use
    SlantedBarFinder finder_;
    SlantedBarFinder any_tilt_finder_{BarSearch{.min_tilt = 0}};
    MatrixRegionFinder square_finder_;
    ByteBuffer turned_;
    ByteBuffer upscaled_, stretched_, sharpened_, retry_turned_, straightened_, whitened_,
        unrolled_, boosted_, profiled_, margined_;
    BarProfile profile_;
    OutlineReader outline_reader_;
    Pdf417Upright pdf417_upright_;
    int retries_left_ = 0;
    int large_retries_left_ = 0;
    int profile_retries_left_ = 0;
};

} // namespace plotwell
