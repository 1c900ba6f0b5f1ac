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
#include <utility>
#include <vector>

#include "barcodes/bar_profile.h"
#include "barcodes/bar_regions.h"
#include "barcodes/barcode_reader.h"
#include "barcodes/matrix_regions.h"
#include "barcodes/pdf417_upright.h"
#include "barcodes/quad_straighten.h"
#include "barcodes/recipe.h"
#include "barcodes/symbol_outline.h"
#include "barcodes/symbol_place.h"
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
    // Candidates that hold a symbol read already are not cut out again; a
    // photo whose full-size pass read a text at every candidate that the
    // finders return gets no further passes. EAN/UPC symbols hold no
    // candidate: their texts stand only once other passes' reads agree.
    bool skip_read_candidates = true;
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
        bool placed = false; // its outline in the photo's pixels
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

    // One candidate of a pass as its steps see it: the image a plain read
    // reads, and what the steps make their copies from.
    struct Candidate {
        GreyImage image;
        Pixels pixels = Pixels::Resampled;
        int row_stride = 0;
        // The map of `image`'s pixels to the photo's (unknown: what is read
        // in it has no place).
        std::optional<PlaceMap> to_photo;
        // The longer side of its box, and the longest side of a small one
        // (SizeRule).
        int box_side = 0;
        int small_side = 0;
        // A bar cut-out: its region on the photo.
        const BarRegion* region = nullptr;
        // A square cut-out: the photo or shrunk copy that `image` is a view
        // into, its box on the full-size photo and on `source`, and the
        // shrink factor between them.
        bool square = false;
        GreyImage source;
        MatrixRegion box, scaled;
        int factor = 1;
        // Made when a step first wants them.
        std::optional<double> grid;
        std::optional<std::optional<Quad>> quad;
        GreyImage upright;
        // The last copy that UpScale, Stretch or StretchMiddle made, and the
        // map of its pixels to the photo's.
        GreyImage copy;
        std::optional<PlaceMap> copy_map;
        // The budgets this candidate was charged to.
        unsigned charged = 0;
    };

    // Reads a candidate with `steps` in order until one reads something.
    void read_candidate(const ScanPass& pass, const std::vector<Step>& steps, Candidate& candidate,
                        FoundList& found);
    // Whether `step` runs for this candidate (its reader, option, size and
    // budget); charges the budget when it does.
    bool may_run(const Step& step, const ScanPass& pass, Candidate& candidate);
    void run_step(const Step& step, const ScanPass& pass, Candidate& candidate, FoundList& found);
    // An image read by the pass's reader; a counted step's pixels count
    // toward the pass's share of the photo.
    void read_by_pass(const Step& step, const ScanPass& pass, const GreyImage& image,
                      FoundList& found, Pixels pixels = Pixels::Resampled, int row_stride = 0);
    // The image a candidate's copies are made from: its own, or, for a
    // square cut-out, cut out turned by its grid's tilt.
    GreyImage copy_source(Candidate& candidate);
    GreyImage last_copy(Candidate& candidate);
    // The maps of copy_source's and last_copy's pixels to the photo's.
    std::optional<PlaceMap> source_map(Candidate& candidate);
    std::optional<PlaceMap> last_map(Candidate& candidate);
    double grid_tilt(Candidate& candidate);
    const std::optional<Quad>& corners(Candidate& candidate);
    int& budget_left(Budget budget);

    // A bar cut-out that nothing reads, read from its profile down the bars:
    // as it is, then with blur of a few widths undone; a text counts only
    // when both libraries give it.
    void read_bar_profile(const GreyImage& cut, const ProfileLimits& limits, FoundList& found);
    // A small square cut-out that nothing else reads, read by the matrix
    // reader at several scales and with both of its binarisers.
    void read_at_scales(const GreyImage& image, const std::vector<ScaledRead>& reads,
                        FoundList& found);
    // A larger square cut-out that nothing else reads, `symbol` (the extent
    // of its ink in `source`) unrolled as if wrapped round a bottle or tube
    // at each of `step.degrees`, with a paper-grey border; the matrix reader
    // only.
    void read_unrolled(const GreyImage& source, const MatrixRegion& symbol, const Step& step,
                       FoundList& found);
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
    void read_bar_cut_outs(const ScanPass& pass, const std::vector<Step>& steps,
                           const GreyImage& base, FoundList& found);
    void read_square_cut_outs(const ScanPass& pass, const std::vector<Step>& steps,
                              const GreyImage& base, FoundList& found);

    // Where what is read lies: the map of the image being read to the
    // photo's pixels while it is known (read_with places its symbols by it;
    // symbols read elsewhere, or while it is unknown, have no place). Set for
    // a scope by a Frame.
    std::optional<PlaceMap> frame_;
    class Frame {
    public:
        Frame(MultiPassReader& reader, std::optional<PlaceMap> map)
            : reader_(reader), saved_(std::exchange(reader.frame_, map)) {}
        ~Frame() { reader_.frame_ = saved_; }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        MultiPassReader& reader_;
        std::optional<PlaceMap> saved_;
    };
    // The frame of a copy whose pixels `copy` maps to an image that `outer`
    // maps to the photo.
    static std::optional<PlaceMap> within(const PlaceMap& copy,
                                          const std::optional<PlaceMap>& outer);
    // A place of the photo read again (TextTally's PlaceReader): cut out with
    // a margin, up-scaled, read by both libraries.
    std::vector<FoundSymbol> read_place(const PlaceBox& place);
    // The outlines, in the photo's pixels, of the symbols read on this photo
    // so far that may be written (worth_adding) and need no other read to
    // stand: not EAN/UPC, whose wrong texts (thin bars, glare) only the
    // reads of the other passes settle. Whether a candidate whose middle is
    // `point` holds one of them.
    std::vector<std::vector<PointF>> read_places_;
    bool holds_read_symbol(PointF point) const;
    // Whether every candidate of the bar and square finders holds a symbol
    // read already (at least one candidate and one symbol).
    bool every_candidate_read();

    Recipe recipe_;
    ReaderOptions options_;
    GreyImage photo_;
    std::vector<Shrunk> shrunk_; // one per shrink factor in use
    SlantedBarFinder finder_;
    SlantedBarFinder any_tilt_finder_{BarSearch{.min_tilt = 0}};
    MatrixRegionFinder square_finder_;
    ByteBuffer turned_;
    ByteBuffer upscaled_, stretched_, sharpened_, retry_turned_, straightened_, whitened_,
        unrolled_, boosted_, profiled_, margined_, halved_;
    BarProfile profile_;
    OutlineReader outline_reader_;
    Pdf417Upright pdf417_upright_;
    int retries_left_ = 0;
    int large_retries_left_ = 0;
    int profile_retries_left_ = 0;
    // The pixels of one pass's cut-outs read so far (Recipe::cut_out_share).
    std::size_t counted_pixels_ = 0;
};

} // namespace plotwell
