#pragma once
// How a photo is read after ZBar's full-size pass, as data: the passes in
// order (source image, shrink, turn, reader, candidates) and the limits of
// the copies made for labels that a plain read misses (up-scaled,
// stretched, sharpened, turned, straightened, whitened, unrolled, bar
// profiles, boosted). Every number that decides a reading is a field here,
// named once; the photo cache's fingerprint writes the recipe field by field
// (reading_fingerprint.h), so that a build whose recipe changed reads the
// photos again.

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

// One pass over a photo. The photo shrunk by `shrink` (box average; 1 = as
// decoded) and turned by `degrees` about its centre (counter-clockwise as
// seen; 0 = not turned); or, with `cut_outs`, each candidate region found on
// the photo shrunk by `shrink`, cut out of the full-size photo.
struct ScanPass {
    int shrink = 1;
    double degrees = 0;
    bool cut_outs = false;
    PassReader reader = PassReader::ZBar;
    Candidates candidates = Candidates::SlantedBars;
};

// Small square cut-outs that the other copies miss: up-scaled `factor`
// times and read with zxing-cpp's fixed threshold or its local-average
// binariser.
struct ScaledRead {
    double factor = 1;
    bool fixed = false;
};

struct Recipe {
    // The passes after the full-size one, in order.
    std::vector<ScanPass> passes;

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

    // Small images (cut-outs up to small_side on their longer side, photos
    // up to small_photo_side) that a plain read finds nothing in: at most
    // max_retried_images of one pass read again up-scaled 2x, stretched,
    // sharpened and (not bar cut-outs) turned by each of retry_degrees.
    int small_side = 0;
    int small_photo_side = 0;
    int max_retried_images = 0;
    std::vector<double> retry_degrees;
    // Small square cut-outs still unread after that: up-scaled and read by
    // the matrix reader at each of these.
    std::vector<ScaledRead> small_symbol_reads;

    // Symbols straightened to their four corners (and unrolled ones): a
    // square this many pixels on a side at least and at most, with a border
    // of a this-many-th of it.
    int min_straight_side = 0;
    int max_straight_side = 0;
    int straight_margin_share = 0;

    // Larger cut-outs that nothing reads, at most max_large_retries of one
    // pass: bars stretched by the levels of their middle, sharpened across
    // the bars and unrolled as if round a tube unroll_degrees either side;
    // squares high-passed over about a module (radius, gain) and the extent
    // of their ink unrolled at each of square_unroll_degrees, with a
    // paper-grey border at least min_unrolled_margin wide.
    int max_large_retries = 0;
    double unroll_degrees = 0;
    int blurred_module_radius = 0;
    double blurred_module_gain = 0;
    std::vector<double> square_unroll_degrees;
    int min_unrolled_margin = 0;

    // Bar cut-outs that nothing reads, at most max_profile_retries of one
    // pass: their profile down the bars drawn profile_rows high, as it is,
    // with a blur of each of deblur_sigmas undone in deblur_rounds rounds,
    // unrolled at each of profile_unroll_degrees and evened at each of
    // profile_slant_ratios (either way round).
    int max_profile_retries = 0;
    int profile_rows = 0;
    std::vector<double> deblur_sigmas;
    int deblur_rounds = 0;
    std::vector<double> profile_unroll_degrees;
    std::vector<double> profile_slant_ratios;

    // A photo that gives nothing: read once more with its local contrast
    // raised, from a half-size copy when it is longer than this.
    int max_boosted_side = 0;
};

// The recipe this build reads with: the ZBar passes, then, with
// `matrix_reader`, zxing-cpp's passes.
const Recipe& reading_recipe(bool matrix_reader = true);

// The recipe written field by field, one `name=value` a line, lists element
// by element: what the fingerprint of a reading takes in.
std::string recipe_text(const Recipe& recipe);

// The pass table before zxing-cpp read linear codes and QR Code: ZBar's
// passes and the matrix-only passes, without the EAN/UPC cross-check. Kept
// for the benchmark's comparison.
const std::vector<ScanPass>& first_scan_passes();

} // namespace plotwell
