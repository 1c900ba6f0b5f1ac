#include "barcodes/recipe.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace plotwell {

namespace {

// Chosen from measurements on phone-size bench photos (bench/barcode): half
// size reads noisy photos; upright cut-outs of slanted bars, searched for at
// half size (small labels) and at a quarter (large ones), read tilted 1D
// labels down to the smallest that the full-size photo resolves; a third of
// the size turned by 45 degrees catches large tilted labels in noisy photos,
// where the search finds too little.
const std::vector<ScanPass> kZBarPasses = {
    {.shrink = 2},
    {.shrink = 2, .cut_outs = true},
    {.shrink = 4, .cut_outs = true},
    {.shrink = 3, .degrees = 45},
};

// zxing-cpp on the whole photo reads large symbols; small ones (down to a
// tenth of the frame wide) only from cut-outs: of square patches, searched
// for at a quarter size, and of bars at any tilt (PDF417 rows and 1D
// labels), whose narrowest are lost at a quarter, at half size.
std::vector<ScanPass> with_zxing(PassReader reader) {
    std::vector<ScanPass> passes = kZBarPasses;
    passes.push_back({.shrink = 1, .reader = reader});
    passes.push_back(
        {.shrink = 4, .cut_outs = true, .reader = reader, .candidates = Candidates::Squares});
    passes.push_back(
        {.shrink = 2, .cut_outs = true, .reader = reader, .candidates = Candidates::Bars});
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
        // Desk patterns (a keyboard, a radiator) give many small candidates
        // with nothing in them.
        .max_retried_images = 2,
        // Tilted matrix symbols (Aztec) that zxing-cpp misses as they lie.
        .retry_degrees = {12, -12},
        // 2x with the local-average binariser is among the other copies.
        .small_symbol_reads = {{.factor = 2, .fixed = true},
                               {.factor = 3, .fixed = false},
                               {.factor = 3, .fixed = true},
                               {.factor = 4, .fixed = false},
                               {.factor = 4, .fixed = true}},
        .min_straight_side = 64,
        .max_straight_side = 800,
        .straight_margin_share = 8,
        .max_large_retries = 2,
        .unroll_degrees = 60,
        // About a module of a phone-size label.
        .blurred_module_radius = 6,
        .blurred_module_gain = 3.0,
        // A label's reach round a bottle or tube is not known, and zxing-cpp
        // reads an unrolled PDF417 only within a few degrees of its true
        // reach (measured on bench photos: windows 5 to 10 degrees wide).
        .square_unroll_degrees = {40, 45, 50, 55, 60, 65, 70, 75, 80},
        .min_unrolled_margin = 8,
        .max_profile_retries = 2,
        .profile_rows = 40,
        // Out of focus by 0.75 of a module, a phone-size label's bars come
        // back at 1.5 to 2.5 pixels.
        .deblur_sigmas = {1.5, 2.0, 2.5, 3.5},
        .deblur_rounds = 30,
        .profile_unroll_degrees = {45, 65, 80},
        .profile_slant_ratios = {1.5, 2.2},
        .max_boosted_side = 2000,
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
    visit("retry_degrees", r.retry_degrees);
    visit("small_symbol_reads", r.small_symbol_reads);
    visit("min_straight_side", r.min_straight_side);
    visit("max_straight_side", r.max_straight_side);
    visit("straight_margin_share", r.straight_margin_share);
    visit("max_large_retries", r.max_large_retries);
    visit("unroll_degrees", r.unroll_degrees);
    visit("blurred_module_radius", r.blurred_module_radius);
    visit("blurred_module_gain", r.blurred_module_gain);
    visit("square_unroll_degrees", r.square_unroll_degrees);
    visit("min_unrolled_margin", r.min_unrolled_margin);
    visit("max_profile_retries", r.max_profile_retries);
    visit("profile_rows", r.profile_rows);
    visit("deblur_sigmas", r.deblur_sigmas);
    visit("deblur_rounds", r.deblur_rounds);
    visit("profile_unroll_degrees", r.profile_unroll_degrees);
    visit("profile_slant_ratios", r.profile_slant_ratios);
    visit("max_boosted_side", r.max_boosted_side);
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
    if constexpr (std::is_same_v<T, ScanPass> || std::is_same_v<T, ScaledRead>) {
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
    static const Recipe zbar_only = recipe_with(kZBarPasses);
    return matrix_reader ? with_matrix : zbar_only;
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
