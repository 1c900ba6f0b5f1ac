#pragma once
// How a photo is read after ZBar's full-size pass, as data: the passes in
// order (source image, shrink, turn, reader, candidates) and for each its
// ladder of steps, with their limits: the plain read, then the copies made
// for labels that it misses (up-scaled, stretched, sharpened, turned,
// straightened, whitened, unrolled, bar profiles, boosted). Reading a
// candidate is a loop over its pass's steps (barcode_passes.h). Every number
// that decides a reading is a field here, named once; the photo cache's
// fingerprint writes the recipe field by field (reading_fingerprint.h), so
// that a build whose recipe changed reads the photos again.

#include <cstddef>
#include <string>
#include <vector>

namespace plotwell {

// Which library reads a pass: ZBar; zxing-cpp's matrix formats without QR
// Code and without down-scaling, as the first pass table had it (Matrix); or
// zxing-cpp's matrix formats with QR Code and down-scaling, and its linear
// formats one code per image (Zxing; zxing_reader.h). zxing-cpp's symbols
// come in ZBar's form (symbol_forms.h).
enum class PassReader { ZBar, Matrix, Zxing };

// What a cut-out pass looks for on the shrunk photo.
enum class Candidates {
    SlantedBars, // stretches of bars tilted 10 degrees or more, cut out upright
    Bars,        // stretches of bars at any tilt (PDF417 rows), cut out upright
    Squares,     // square patches of dense edges (matrix codes), cut out as
                 // they lie, read at full size and at half size
};

// Small square cut-outs that the other copies miss: up-scaled `factor`
// times and read with zxing-cpp's fixed threshold or its local-average
// binariser.
struct ScaledRead {
    double factor = 1;
    bool fixed = false;
};

// What one step of a candidate's ladder reads. A candidate is what a pass
// reads: the photo (shrunk, turned), a bar cut-out or a square cut-out. Most
// copies are made from the candidate's own image (for a square cut-out: cut
// out turned by its grid's tilt); Stretch, Sharpen, Turn, SharpenAcross and
// UnrollBars work on the last copy that UpScale, Stretch or StretchMiddle
// made (the candidate's image when none was made yet).
enum class StepKind {
    Plain,         // the candidate as it is, by the pass's reader
    GridTurn,      // a square cut-out turned straight by its grid's tilt
    HalfSize,      // a square cut-out of the full-size photo, at half size
    Straighten,    // a square cut-out straightened to its four corners
    Outline,       // a matrix symbol read from its own outline
    Pdf417Upright, // a PDF417 round a bar candidate turned upright
    UpScale,       // up-scaled `factor` times
    Stretch,       // the last copy's grey levels stretched to the full range
    Sharpen,       // the last copy's edges steepened
    Turn,          // the last copy turned by each of `degrees`
    ScaledReads,   // up-scaled by each of `scaled_reads`, matrix reader only
    StretchMiddle, // stretched by the levels of the bars' middle
    SharpenAcross, // the last copy sharpened across the bars
    UnrollBars,    // the last copy unrolled as if round a tube, by `degrees`
    Whiten,        // what lies beyond the bars made paper-light
    Profile,       // the bars' profile down the bars (`profile`)
    Boost,         // local contrast raised (`radius`, `gain`)
    Unroll,        // a square symbol's ink (`ink`) unrolled at each of `degrees`
};

// The reader options (ReaderOptions, barcode_passes.h) that a step needs.
enum class ReaderGate { None, SmallRetries, LargeRetries, Straighten, Whiten };

// Which candidates a step is for: any; small ones (up to the recipe's small
// side for cut-outs, small photo side for photos, both the cut-out's box and
// the image its copies are made from); larger ones (the box).
enum class SizeRule { Any, Small, Large };

// A count of candidates per pass that the steps charged to it run for: the
// steps of one budget share it, a candidate is charged once (at the first of
// them that it reaches), and once the count is spent they run no more in that
// pass.
enum class Budget { None, SmallRetries, LargeRetries, ProfileRetries };

// The rows and columns of a symbol's ink (for the unrolled copy): pixels
// darker than `share` of the way from the dark end to the light end of the
// area's grey range (each end leaving out a `tail` share of the pixels), at
// least `min_pixels` of them in a row or column; up to `max_grey_columns`
// grey columns beside them taken in (squeezed outer bars); the area round
// the symbol's corners `slack` pixels wider each way.
struct InkLimits {
    double share = 0;
    double tail = 0;
    int min_pixels = 0;
    int max_grey_columns = 0;
    int slack = 0;
};

// A bar cut-out's profile drawn `rows` high: as it is, with a blur of each of
// `deblur_sigmas` undone in `deblur_rounds` rounds, unrolled at each of
// `unroll_degrees`, evened at each of `slant_ratios` (either way round). A
// cut-out narrower than `min_columns`, or with fewer than `min_rows` middle
// rows, holds no bars worth reading; each copy is drawn with `margin` pixels
// of paper beyond the bars on each side (bar_profile.h).
struct ProfileLimits {
    int rows = 0;
    std::vector<double> deblur_sigmas = {};
    int deblur_rounds = 0;
    std::vector<double> unroll_degrees = {};
    std::vector<double> slant_ratios = {};
    int min_columns = 0;
    int min_rows = 0;
    int margin = 0;
};

// The search for the corners of a matrix symbol's patch, where ink and paper
// meet in small blocks (quad_straighten.h, symbol_outline.h): blocks `block`
// pixels on a side; a block is busy when it spans at least `busy_span` of the
// image's grey range and its darkest pixel lies in the darkest `ink_share` of
// it (ink, not a grey desk beside white paper); the range leaves out a
// `range_tail` share of the pixels at each end, and one narrower than
// `min_range` holds no symbol that can be told from sensor noise. A patch of
// fewer than `min_blocks` busy blocks is no symbol, and a shape whose shorter
// pair of opposite sides is less than `min_thickness` of the longer pair is
// bars or an edge.
struct CornerSearch {
    int block = 0;
    double busy_span = 0;
    double ink_share = 0;
    double range_tail = 0;
    int min_range = 0;
    int min_blocks = 0;
    double min_thickness = 0;
};

// A matrix symbol read from its own outline (symbol_outline.h). Busy blocks
// `join_blocks` blocks apart or closer belong to one patch; the hull's
// straight runs turn by less than `max_run_turn` radians. The symbol is
// straightened to a square as long as its longest side, within `min_side`
// and `max_side`, with a paper border of a `margin_share`-th of it, at least
// `min_margin` pixels; squares up to `small_side` are read at each of
// `small_scales` too. Outlines at least `min_rectangle_aspect` times as long
// as high are rectangular DataMatrix symbols.
struct OutlineLimits {
    int join_blocks = 0;
    double max_run_turn = 0;
    int min_side = 0;
    int max_side = 0;
    int margin_share = 0;
    int min_margin = 0;
    int small_side = 0;
    std::vector<double> small_scales = {};
    double min_rectangle_aspect = 0;
};

// A PDF417 symbol turned upright by its own start and stop patterns
// (pdf417_upright.h). Every `row_step`-th pixel row is searched; each run of
// a pattern lies within `run_tolerance` of a module of its width, and a
// module is at least `min_module` pixels; the grey range leaves out a
// `range_tail` share at each end and is at least `min_range` wide. A pattern
// gives the tilt when found on `min_rows` rows in line (within
// `in_line_modules` modules of their line). Tilts below `min_turn_degrees`
// are read as they lie. The box searched is `search_growth` times the
// candidate's longer extent (at least the photo's shorter side) and at least
// `min_search_side` pixels; the box turned upright is the patterns' box and
// `margin_modules` modules round it, sampled to at most `max_box_side`
// pixels on a side.
struct Pdf417Limits {
    int row_step = 0;
    double run_tolerance = 0;
    double min_module = 0;
    double range_tail = 0;
    int min_range = 0;
    int min_rows = 0;
    double in_line_modules = 0;
    double min_turn_degrees = 0;
    double search_growth = 0;
    int min_search_side = 0;
    double margin_modules = 0;
    int max_box_side = 0;
};

// One step of a ladder: its kind, when it runs, and its limits (only those
// of its kind are used).
struct Step {
    StepKind kind = StepKind::Plain;
    // Only when the pass reads with zxing-cpp (PassReader::Zxing).
    bool zxing_only = false;
    ReaderGate gate = ReaderGate::None;
    SizeRule size = SizeRule::Any;
    Budget budget = Budget::None;
    // Only on a candidate that this budget's steps ran for.
    Budget after = Budget::None;
    // The images read count toward the pass's share of the photo's pixels.
    bool counted = false;

    double factor = 0;
    std::vector<double> degrees = {};
    std::vector<ScaledRead> scaled_reads = {};
    int radius = 0;
    double gain = 0;
    // Boost: images longer than this are boosted at half size (0: never).
    int max_side = 0;
    // Unroll: the paper-grey border, at least this wide.
    int min_margin = 0;
    InkLimits ink = {};
    ProfileLimits profile = {};
};

// One pass over a photo. The photo shrunk by `shrink` (box average; 1 = as
// decoded) and turned by `degrees` about its centre (counter-clockwise as
// seen; 0 = not turned); or, with `cut_outs`, each candidate region found on
// the photo shrunk by `shrink`, cut out of the full-size photo. Each
// candidate is read by `steps` in order, until one reads something; none
// given, by the build's ladder for the pass's form (standard_steps).
struct ScanPass {
    int shrink = 1;
    double degrees = 0;
    bool cut_outs = false;
    PassReader reader = PassReader::ZBar;
    Candidates candidates = Candidates::SlantedBars;
    std::vector<Step> steps = {};
};

// The build's ladder for a pass of this form: a whole photo (turned or not),
// bar cut-outs (with PDF417 turned upright for bars at any tilt) or square
// cut-outs.
std::vector<Step> standard_steps(const ScanPass& pass);

struct Recipe {
    // The passes after the full-size one, in order.
    std::vector<ScanPass> passes = {};

    // Whole photos turned: at most this many times the image on a canvas
    // (4:3 photos turned by 45 degrees need 2.04, 16:9 ones 2.17).
    double max_turn_growth = 0;
    // Cut-outs of one pass: at most this share (1 / n) of the photo's pixels.
    std::size_t cut_out_share = 0;
    // Square cut-outs tilted less than this are read as they lie.
    double min_turn_degrees = 0;
    // Square cut-outs larger than this on a side are read from a shrunk
    // copy; for zxing-cpp, whose own down-scaling reads large patches at a
    // coarser size too, up to the larger side.
    int max_square_side = 0;
    int max_zxing_square_side = 0;

    // Small images: cut-outs up to small_side on their longer side, photos
    // up to small_photo_side (SizeRule).
    int small_side = 0;
    int small_photo_side = 0;
    // The budgets' counts per pass (Budget).
    int max_retried_images = 0;
    int max_large_retries = 0;
    int max_profile_retries = 0;

    // Symbols straightened to their four corners (and unrolled ones): a
    // square this many pixels on a side at least and at most, with a border
    // of a this-many-th of it.
    int min_straight_side = 0;
    int max_straight_side = 0;
    int straight_margin_share = 0;
    // Where a symbol's corners are found, for the straightened copy and for
    // the outline's; how the outline is read; how a PDF417 is turned upright.
    CornerSearch corner_search = {};
    OutlineLimits outline = {};
    Pdf417Limits pdf417 = {};

    // A photo that gives nothing from all passes: read by these steps.
    std::vector<Step> nothing_read_steps = {};
};

// The recipe this build reads with: the ZBar passes, then, with
// `matrix_reader`, zxing-cpp's passes.
const Recipe& reading_recipe(bool matrix_reader = true);

// The limits of the bar ladder's Profile step in the build's recipe.
const ProfileLimits& bar_profile_limits();

// The recipe written field by field, one `name=value` a line, lists element
// by element: what the fingerprint of a reading takes in.
std::string recipe_text(const Recipe& recipe);

// The pass table before zxing-cpp read linear codes and QR Code: ZBar's
// passes and the matrix-only passes, without the EAN/UPC cross-check. Kept
// for the benchmark's comparison.
const std::vector<ScanPass>& first_scan_passes();

} // namespace plotwell
