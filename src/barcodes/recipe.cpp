#include "barcodes/recipe.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace plotwell {

namespace {

// The copies for small images that a plain read misses: up-scaled 2x,
// stretched and sharpened, read by both libraries (at most two images of a
// pass: desk patterns, a keyboard or a radiator, give many small candidates
// with nothing in them).
constexpr Step small_retry(StepKind kind) {
    return {.kind = kind,
            .zxing_only = true,
            .gate = ReaderGate::SmallRetries,
            .size = SizeRule::Small,
            .budget = Budget::SmallRetries};
}

Step small_upscale() {
    Step step = small_retry(StepKind::UpScale);
    step.factor = 2;
    return step;
}

// Tilted matrix symbols (Aztec) that zxing-cpp misses as they lie.
Step small_turn() {
    Step step = small_retry(StepKind::Turn);
    step.degrees = {12, -12};
    return step;
}

// Faint or blurred bars of larger cut-outs (not up-scaled): read at their
// own size stretched by the levels of their middle, sharpened across the
// bars and unrolled as if round a tube 60 degrees either side; at most two
// cut-outs of a pass.
Step large_bar_retry(StepKind kind) {
    return {.kind = kind,
            .zxing_only = true,
            .gate = ReaderGate::LargeRetries,
            .size = SizeRule::Large,
            .budget = Budget::LargeRetries,
            .degrees =
                kind == StepKind::UnrollBars ? std::vector<double>{60} : std::vector<double>{}};
}

// A photo whole: small ones (a label filling the frame) read again from
// made copies and from a matrix symbol's own outline (no candidate box holds
// less than the photo); large photos' labels are read from cut-outs.
std::vector<Step> photo_steps() {
    return {
        {.kind = StepKind::Plain},
        small_upscale(),
        small_retry(StepKind::Stretch),
        small_retry(StepKind::Sharpen),
        small_turn(),
        {.kind = StepKind::Outline,
         .zxing_only = true,
         .gate = ReaderGate::Straighten,
         .size = SizeRule::Small},
    };
}

// Bars cut out upright: small ones up-scaled, stretched and sharpened (they
// stand upright already, no turn); a PDF417 round them turned upright by the
// tilt of its own start and stop patterns (any-tilt bars only); larger ones
// stretched, sharpened across the bars and unrolled; quiet zones cut short
// by a dark, busy surround made paper-light; the bars' profile down the
// bars (at most two cut-outs of a pass).
std::vector<Step> bar_steps(bool pdf417_upright) {
    std::vector<Step> steps = {
        {.kind = StepKind::Plain},
        small_upscale(),
        small_retry(StepKind::Stretch),
        small_retry(StepKind::Sharpen),
    };
    if (pdf417_upright)
        steps.push_back({.kind = StepKind::Pdf417Upright, .zxing_only = true});
    for (const StepKind kind :
         {StepKind::StretchMiddle, StepKind::SharpenAcross, StepKind::UnrollBars})
        steps.push_back(large_bar_retry(kind));
    steps.push_back({.kind = StepKind::Whiten, .zxing_only = true, .gate = ReaderGate::Whiten});
    steps.push_back({
        .kind = StepKind::Profile,
        .zxing_only = true,
        .gate = ReaderGate::LargeRetries,
        .budget = Budget::ProfileRetries,
        .profile = bar_profile_limits(),
    });
    return steps;
}

// Square patches: as they lie; turned straight by their grid's tilt
// (zxing-cpp 1.4 reads matrix symbols tilted by a few degrees only); small
// ones at half size, where noise and blur average away; seen at a slant,
// straightened to their four corners; by their own outline; small ones
// up-scaled, stretched, sharpened, turned and read at several scales
// (symbols of two pixels a module or less); larger ones out of focus
// high-passed over about a module, and round a bottle or tube their ink
// unrolled.
std::vector<Step> square_steps() {
    std::vector<Step> steps = {
        {.kind = StepKind::Plain, .counted = true},
        {.kind = StepKind::GridTurn, .counted = true},
        {.kind = StepKind::HalfSize, .counted = true},
        {.kind = StepKind::Straighten,
         .zxing_only = true,
         .gate = ReaderGate::Straighten,
         .counted = true},
        {.kind = StepKind::Outline, .zxing_only = true, .gate = ReaderGate::Straighten},
        small_upscale(),
        small_retry(StepKind::Stretch),
        small_retry(StepKind::Sharpen),
        small_turn(),
        // 2x with the local-average binariser is among the other copies.
        {.kind = StepKind::ScaledReads,
         .zxing_only = true,
         .size = SizeRule::Small,
         .after = Budget::SmallRetries,
         .scaled_reads = {{.factor = 2, .fixed = true},
                          {.factor = 3, .fixed = false},
                          {.factor = 3, .fixed = true},
                          {.factor = 4, .fixed = false},
                          {.factor = 4, .fixed = true}}},
        // About a module of a phone-size label.
        {.kind = StepKind::Boost,
         .zxing_only = true,
         .gate = ReaderGate::LargeRetries,
         .size = SizeRule::Large,
         .budget = Budget::LargeRetries,
         .radius = 6,
         .gain = 3.0},
        // A label's reach round a bottle or tube is not known, and zxing-cpp
        // reads an unrolled PDF417 only within a few degrees of its true
        // reach (measured on bench photos: windows 5 to 10 degrees wide).
        {.kind = StepKind::Unroll,
         .zxing_only = true,
         .gate = ReaderGate::LargeRetries,
         .size = SizeRule::Large,
         .budget = Budget::LargeRetries,
         .degrees = {40, 45, 50, 55, 60, 65, 70, 75, 80},
         .min_margin = 8,
         // A desk or a paper edge is lighter than ink and drops out; the
         // symbol's outermost bars, where a cylinder squeezes them, are
         // found to the pixel.
         .ink = {.share = 0.25, .tail = 0.02, .min_pixels = 2, .max_grey_columns = 3, .slack = 4}},
    };
    return steps;
}

// Chosen from measurements on phone-size bench photos (bench/barcode): half
// size reads noisy photos; upright cut-outs of slanted bars, searched for at
// half size (small labels) and at a quarter (large ones), read tilted 1D
// labels down to the smallest that the full-size photo resolves; a third of
// the size turned by 45 degrees catches large tilted labels in noisy photos,
// where the search finds too little. ZBar reads each candidate as it is.
std::vector<ScanPass> zbar_passes() {
    const std::vector<Step> plain = {{.kind = StepKind::Plain}};
    return {
        {.shrink = 2, .steps = plain},
        {.shrink = 2, .cut_outs = true, .steps = plain},
        {.shrink = 4, .cut_outs = true, .steps = plain},
        {.shrink = 3, .degrees = 45, .steps = plain},
    };
}

// zxing-cpp on the whole photo reads large symbols; small ones (down to a
// tenth of the frame wide) only from cut-outs: of square patches, searched
// for at a quarter size, and of bars at any tilt (PDF417 rows and 1D
// labels), whose narrowest are lost at a quarter, at half size.
std::vector<ScanPass> with_zxing(PassReader reader) {
    std::vector<ScanPass> passes = zbar_passes();
    passes.push_back({.shrink = 1, .reader = reader, .steps = photo_steps()});
    passes.push_back({.shrink = 4,
                      .cut_outs = true,
                      .reader = reader,
                      .candidates = Candidates::Squares,
                      .steps = square_steps()});
    passes.push_back({.shrink = 2,
                      .cut_outs = true,
                      .reader = reader,
                      .candidates = Candidates::Bars,
                      .steps = bar_steps(true)});
    return passes;
}

Recipe recipe_with(std::vector<ScanPass> passes) {
    return Recipe{
        .passes = std::move(passes),
        .max_turn_growth = 2.5,
        .cut_out_share = 4,
        .min_turn_degrees = 4,
        // A tilted PDF417 label's narrow bars are kept by cutting large
        // patches out at full size for zxing-cpp (read at half size, it
        // gives partial, false texts).
        .max_square_side = 800,
        .max_zxing_square_side = 1600,
        // A label at 2 pixels per module fits a small cut-out (EAN-13 with
        // its quiet zones: about 230 pixels). Up-scaled cut-outs stay under
        // 1 megapixel, up-scaled photos under 5. Swept on the cause bench
        // (bench/barcode/threshold_sweep.txt; small, blur and 12 MP photos):
        // cut-outs up to 320 / 480 / 800 read 74 / 78 / 82 of 120 labels at
        // 0.38 / 0.43 / 0.56 s CPU per photo; 480 keeps most of the gain at a
        // third of the extra time. Photos up to 1600 (the bench's 1600x1200
        // ones) up-scaled whole reach an assertion inside zxing-cpp 1.4's
        // Micro QR sampling (the process aborts): 1280 stays.
        .small_side = 480,
        .small_photo_side = 1280,
        .max_retried_images = 2,
        .max_large_retries = 2,
        .max_profile_retries = 2,
        .min_straight_side = 64,
        .max_straight_side = 800,
        .straight_margin_share = 8,
        .corner_search = {.block = 4,
                          .busy_span = 0.5,
                          .ink_share = 0.3,
                          .range_tail = 0.02,
                          .min_range = 32,
                          .min_blocks = 12,
                          .min_thickness = 0.2},
        // A row of light modules (a block wide) does not split a symbol; the
        // pixel steps of a slanted side are smoothed away by the hull (runs
        // turn by less than about 8 degrees); a square symbol seen at a slant
        // of 50 degrees shows an aspect of about 1.6, rectangular DataMatrix
        // symbols (8x18 to 16x48 modules) 2 and more.
        .outline = {.join_blocks = 2,
                    .max_run_turn = 0.14,
                    .min_side = 48,
                    .max_side = 800,
                    .margin_share = 8,
                    .min_margin = 6,
                    .small_side = 240,
                    .small_scales = {2, 3, 4},
                    .min_rectangle_aspect = 2},
        // The patterns' middles lie 9 modules inside the symbol's sides, its
        // quiet zone beyond: 16 modules round them hold it. A candidate may
        // be a small part of a large symbol, and both its start and its stop
        // patterns give the symbol's extent: three times its size is searched.
        .pdf417 = {.row_step = 2,
                   .run_tolerance = 0.6,
                   .min_module = 1.2,
                   .range_tail = 0.02,
                   .min_range = 32,
                   .min_rows = 8,
                   .in_line_modules = 2,
                   .min_turn_degrees = 3,
                   .search_growth = 3,
                   .min_search_side = 32,
                   .margin_modules = 16,
                   .max_box_side = 1600},
        // Faint print that neither reader's binariser separates from its
        // paper: the photo read once more with its local contrast raised
        // (large photos at half size).
        .nothing_read_steps = {{.kind = StepKind::Boost,
                                .gate = ReaderGate::LargeRetries,
                                .radius = 16,
                                .gain = 4.0,
                                .max_side = 2000}},
    };
}

// The fields of the recipe and of its parts, each named once; the visitor
// gets every one in order.
template <class Visit> constexpr void visit_fields(const ScanPass& pass, Visit&& visit) {
    visit("shrink", pass.shrink);
    visit("degrees", pass.degrees);
    visit("cut_outs", pass.cut_outs);
    visit("reader", pass.reader);
    visit("candidates", pass.candidates);
    visit("steps", pass.steps);
}

template <class Visit> constexpr void visit_fields(const Step& step, Visit&& visit) {
    visit("kind", step.kind);
    visit("zxing_only", step.zxing_only);
    visit("gate", step.gate);
    visit("size", step.size);
    visit("budget", step.budget);
    visit("after", step.after);
    visit("counted", step.counted);
    visit("factor", step.factor);
    visit("degrees", step.degrees);
    visit("scaled_reads", step.scaled_reads);
    visit("radius", step.radius);
    visit("gain", step.gain);
    visit("max_side", step.max_side);
    visit("min_margin", step.min_margin);
    visit("ink", step.ink);
    visit("profile", step.profile);
}

template <class Visit> constexpr void visit_fields(const InkLimits& ink, Visit&& visit) {
    visit("share", ink.share);
    visit("tail", ink.tail);
    visit("min_pixels", ink.min_pixels);
    visit("max_grey_columns", ink.max_grey_columns);
    visit("slack", ink.slack);
}

template <class Visit> constexpr void visit_fields(const ProfileLimits& profile, Visit&& visit) {
    visit("rows", profile.rows);
    visit("deblur_sigmas", profile.deblur_sigmas);
    visit("deblur_rounds", profile.deblur_rounds);
    visit("unroll_degrees", profile.unroll_degrees);
    visit("slant_ratios", profile.slant_ratios);
    visit("min_columns", profile.min_columns);
    visit("min_rows", profile.min_rows);
    visit("margin", profile.margin);
}

template <class Visit> constexpr void visit_fields(const CornerSearch& search, Visit&& visit) {
    visit("block", search.block);
    visit("busy_span", search.busy_span);
    visit("ink_share", search.ink_share);
    visit("range_tail", search.range_tail);
    visit("min_range", search.min_range);
    visit("min_blocks", search.min_blocks);
    visit("min_thickness", search.min_thickness);
}

template <class Visit> constexpr void visit_fields(const OutlineLimits& outline, Visit&& visit) {
    visit("join_blocks", outline.join_blocks);
    visit("max_run_turn", outline.max_run_turn);
    visit("min_side", outline.min_side);
    visit("max_side", outline.max_side);
    visit("margin_share", outline.margin_share);
    visit("min_margin", outline.min_margin);
    visit("small_side", outline.small_side);
    visit("small_scales", outline.small_scales);
    visit("min_rectangle_aspect", outline.min_rectangle_aspect);
}

template <class Visit> constexpr void visit_fields(const Pdf417Limits& pdf417, Visit&& visit) {
    visit("row_step", pdf417.row_step);
    visit("run_tolerance", pdf417.run_tolerance);
    visit("min_module", pdf417.min_module);
    visit("range_tail", pdf417.range_tail);
    visit("min_range", pdf417.min_range);
    visit("min_rows", pdf417.min_rows);
    visit("in_line_modules", pdf417.in_line_modules);
    visit("min_turn_degrees", pdf417.min_turn_degrees);
    visit("search_growth", pdf417.search_growth);
    visit("min_search_side", pdf417.min_search_side);
    visit("margin_modules", pdf417.margin_modules);
    visit("max_box_side", pdf417.max_box_side);
}

template <class Visit> constexpr void visit_fields(const ScaledRead& read, Visit&& visit) {
    visit("factor", read.factor);
    visit("fixed", read.fixed);
}

template <class Visit> constexpr void visit_fields(const Recipe& r, Visit&& visit) {
    visit("passes", r.passes);
    visit("max_turn_growth", r.max_turn_growth);
    visit("cut_out_share", r.cut_out_share);
    visit("min_turn_degrees", r.min_turn_degrees);
    visit("max_square_side", r.max_square_side);
    visit("max_zxing_square_side", r.max_zxing_square_side);
    visit("small_side", r.small_side);
    visit("small_photo_side", r.small_photo_side);
    visit("max_retried_images", r.max_retried_images);
    visit("max_large_retries", r.max_large_retries);
    visit("max_profile_retries", r.max_profile_retries);
    visit("min_straight_side", r.min_straight_side);
    visit("max_straight_side", r.max_straight_side);
    visit("straight_margin_share", r.straight_margin_share);
    visit("corner_search", r.corner_search);
    visit("outline", r.outline);
    visit("pdf417", r.pdf417);
    visit("nothing_read_steps", r.nothing_read_steps);
}

// The number of fields of an aggregate: a field added to a recipe's struct
// but not to its visit_fields fails to build (the static_asserts below)
// instead of being left out of the fingerprint.
struct AnyField {
    template <class T> operator T() const;
};

template <class T, class... Fields> constexpr std::size_t field_count() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return field_count<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

template <class T> constexpr std::size_t visited_count() {
    std::size_t count = 0;
    visit_fields(T{}, [&count](const char*, const auto&) { ++count; });
    return count;
}

static_assert(visited_count<ScanPass>() == field_count<ScanPass>());
static_assert(visited_count<ScaledRead>() == field_count<ScaledRead>());
static_assert(visited_count<Step>() == field_count<Step>());
static_assert(visited_count<InkLimits>() == field_count<InkLimits>());
static_assert(visited_count<ProfileLimits>() == field_count<ProfileLimits>());
static_assert(visited_count<CornerSearch>() == field_count<CornerSearch>());
static_assert(visited_count<OutlineLimits>() == field_count<OutlineLimits>());
static_assert(visited_count<Pdf417Limits>() == field_count<Pdf417Limits>());
static_assert(visited_count<Recipe>() == field_count<Recipe>());

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

template <class T> std::string value_text(const T& value);

template <class T> std::string value_text(const std::vector<T>& values) {
    std::string text = "[" + std::to_string(values.size()) + "]";
    for (const T& value : values)
        text += " " + value_text(value);
    return text;
}

template <class T> std::string value_text(const T& value) {
    if constexpr (std::is_same_v<T, ScanPass> || std::is_same_v<T, ScaledRead> ||
                  std::is_same_v<T, Step> || std::is_same_v<T, InkLimits> ||
                  std::is_same_v<T, ProfileLimits> || std::is_same_v<T, CornerSearch> ||
                  std::is_same_v<T, OutlineLimits> || std::is_same_v<T, Pdf417Limits>) {
        std::string text = "{";
        visit_fields(value, [&text](const char* name, const auto& field) {
            text += std::string(text.size() > 1 ? " " : "") + name + '=' + value_text(field);
        });
        return text + "}";
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return number(value);
    } else {
        return std::to_string(value);
    }
}

} // namespace

const Recipe& reading_recipe(bool matrix_reader) {
    static const Recipe with_matrix = recipe_with(with_zxing(PassReader::Zxing));
    static const Recipe zbar_only = recipe_with(zbar_passes());
    return matrix_reader ? with_matrix : zbar_only;
}

const ProfileLimits& bar_profile_limits() {
    // Out of focus by 0.75 of a module, a phone-size label's bars come back
    // at 1.5 to 2.5 pixels.
    static const ProfileLimits limits = {.rows = 40,
                                         .deblur_sigmas = {1.5, 2.0, 2.5, 3.5},
                                         .deblur_rounds = 30,
                                         .unroll_degrees = {45, 65, 80},
                                         .slant_ratios = {1.5, 2.2},
                                         .min_columns = 32,
                                         .min_rows = 4,
                                         .margin = 40};
    return limits;
}

std::vector<Step> standard_steps(const ScanPass& pass) {
    if (!pass.cut_outs)
        return pass.degrees != 0 ? std::vector<Step>{{.kind = StepKind::Plain}} : photo_steps();
    if (pass.candidates == Candidates::Squares)
        return square_steps();
    return bar_steps(pass.candidates == Candidates::Bars);
}

const std::vector<ScanPass>& first_scan_passes() {
    static const std::vector<ScanPass> first = with_zxing(PassReader::Matrix);
    return first;
}

std::string recipe_text(const Recipe& recipe) {
    std::string text;
    visit_fields(recipe, [&text](const char* name, const auto& field) {
        text += std::string(name) + '=' + value_text(field) + '\n';
    });
    return text;
}

} // namespace plotwell
