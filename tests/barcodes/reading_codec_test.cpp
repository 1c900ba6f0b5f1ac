// A photo's reading as the cache keeps it: encoded and decoded back equal,
// damaged bytes refused; and the fingerprint that the readings are kept
// under, which follows every parameter of the reading and its sources.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "barcodes/reading_codec.h"
#include "barcodes/reading_fingerprint.h"
#include "barcodes/recipe.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

// Sends sample readings through encode_reading and decode_reading and compares what returns field
// by field; two_symbols is the sample that fills the four lists compared. The fingerprint tests
// take a baseline from the build's own recipe, default options and source hash, then make one
// change to fresh copies of these and expect another fingerprint. Cases that edit a step find it
// through ladder_with and step_of by its kind, not by its position, so they still reach it when
// ladders are reordered. No case sees another's edits.
PhotoSymbols two_symbols() {
    // The texts are chosen to be awkward to store: an empty one, one ending in a newline, and
    // "Z:9" and "12:3", where a digit and a colon meet inside the data. A decoder that looked for
    // separators within a text, and did not know where it ends, could split these wrongly.
    return PhotoSymbols{{{128, "A-1", "CODE-128"}, {64, "", "QR-Code"}},
                        {{0, "Z:9\n", "DataMatrix"}},
                        {1},
                        {{"0036000291452", "0036000241457"}, {"12:3", ""}}};
}

// Every reading is encoded and decoded in one expression, so the encoded string is a temporary;
// the decoded reading is used after that string is gone and must not refer to it.
TEST(ReadingCodec, storedFormComesBackEqual) {
    // The three kinds of result a cache entry can hold: symbols found, nothing found, and a failed
    // read. A failure is stored like the others, and its message has digits round a colon too.
    const std::vector<CachedReading> readings = {CachedReading{two_symbols()},
                                                 CachedReading{PhotoSymbols{}},
                                                 CachedReading{Error{"not a JPEG: 12:34"}}};
    // The ASSERT checks in this loop leave the whole test when they fail, so the readings after a
    // failing one are not tried in that run.
    for (const CachedReading& reading : readings) {
        // The optional tells whether the bytes could be decoded; the CachedReading inside it tells
        // whether the photo could be read. A stored failure therefore comes back as a filled
        // optional that holds an error.
        const std::optional<CachedReading> back = decode_reading(encode_reading(reading));
        ASSERT_TRUE(back.has_value());
        // Success must match before anything else is looked at: the lines below call error() or go
        // through the arrow depending on what the original holds, and the decoded side has to hold
        // the same.
        ASSERT_EQ(static_cast<bool>(*back), static_cast<bool>(reading));
        // A failed reading has no symbol lists, so its error is the only thing to compare, and the
        // loop must go on before the list checks dereference it.
        if (!reading) {
            EXPECT_EQ(back->error(), reading.error());
            continue;
        }
        // The loop below indexes the decoded list by the original's size, so a shorter list has to
        // stop the test here, before an index runs past its end.
        ASSERT_EQ((*back)->full_size.size(), reading->full_size.size());
        for (std::size_t i = 0; i < reading->full_size.size(); ++i) {
            // Symbols are compared by type, data and symbology. Their outlines are not part of
            // this comparison; two_symbols gives none.
            EXPECT_EQ((*back)->full_size[i].type, reading->full_size[i].type);
            EXPECT_EQ((*back)->full_size[i].data, reading->full_size[i].data);
            EXPECT_EQ((*back)->full_size[i].symbology, reading->full_size[i].symbology);
        }
        ASSERT_EQ((*back)->added.size(), reading->added.size());
        EXPECT_EQ((*back)->overruled, reading->overruled);
        EXPECT_EQ((*back)->disagreements, reading->disagreements);
    }
}

// Being a miss means an empty optional, not an error held inside a reading: a stored error is a
// valid entry, as the test above shows, and the two must stay apart.
TEST(ReadingCodec, damagedStoredFormIsAMiss) {
    const std::string good = encode_reading(CachedReading{two_symbols()});
    // The damage covers both ends of a valid form. One byte cut off must be noticed, and so must
    // one byte too many, which means that decoding has to account for the whole string and not
    // stop once a reading is complete. The short strings start with a letter that is followed by
    // nothing, by a large number with nothing after its colon, or by too little to make a reading.
    for (const std::string& bad : {std::string(), std::string("X"), good.substr(0, good.size() - 1),
                                   good + "1", std::string("S99999999:"), std::string("S1:9")})
        EXPECT_FALSE(decode_reading(bad).has_value()) << bad;
}

TEST(ReadingFingerprint, followsTheReadersOptionsAndIsStable) {
    // Two calls in one process must agree, or a reading kept under the first fingerprint would not
    // be found under the second.
    EXPECT_EQ(reading_fingerprint(true), reading_fingerprint(true));
    // The flag selects a different reading, so results for true and for false must not share a
    // key; otherwise one would be served in place of the other.
    EXPECT_NE(reading_fingerprint(true), reading_fingerprint(false));
}

// One field of the reading's recipe, of the reader's options or its source
// hash changed.
struct FingerprintChange {
    // Becomes the test's name through case_name. GoogleTest needs the names within one suite to be
    // distinct, so a new case needs a text that no other case has.
    const char* name;
    // Edits its arguments in place; they are the test's own copies. The edit must really alter a
    // value, since one that writes what is already there leaves the fingerprint as it was and
    // fails the case.
    std::function<void(Recipe&, ReaderOptions&, std::string&)> change;
};

// The ladder of the first pass that has a step of this kind, and that step.
std::vector<Step>& ladder_with(Recipe& recipe, StepKind kind) {
    // The passes are walked by reference, and the result refers to a vector inside `recipe`, so an
    // edit by the caller lands in that recipe. The reference is good only as long as the recipe
    // lives and its passes are not added to or removed.
    for (ScanPass& pass : recipe.passes)
        for (const Step& step : pass.steps)
            if (step.kind == kind)
                return pass.steps;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a vector must still
    // be returned. The first pass's ladder serves for that, and at() throws if there are no passes
    // at all.
    ADD_FAILURE() << "no step of kind " << static_cast<int>(kind);
    return recipe.passes.at(0).steps;
}

Step& step_of(Recipe& recipe, StepKind kind) {
    // Only the first step of the kind, in the first ladder that has one, is handed out. If several
    // steps share a kind, the later ones are not touched by the cases below.
    for (Step& step : ladder_with(recipe, kind))
        if (step.kind == kind)
            return step;
    // Reached only when no pass has the kind, as otherwise ladder_with returns a ladder in which
    // the loop finds it. The failure is then recorded a second time, and some step is returned so
    // that the case can finish.
    return ladder_with(recipe, kind).at(0);
}

// Needs no set-up of its own: the parameter carries the change, and the test body builds its
// copies anew for each case.
class FingerprintFollows : public ::testing::TestWithParam<FingerprintChange> {};

TEST_P(FingerprintFollows, everyFieldOfTheRecipeTheOptionsAndTheSources) {
    const Recipe& recipe = reading_recipe(true);
    // Many changes index passes[1] without a bounds check, and swapping the first pass with the
    // last changes nothing when they are the same one. Leaving early keeps both from happening on
    // a shorter recipe.
    ASSERT_GE(recipe.passes.size(), 2u);
    // Taken as an owned string because one of the changes flips a bit in its last character; the
    // view itself is read-only. That change also needs the hash to be non-empty.
    const std::string hash(reading_source_hash());
    const std::string before =
        reading_fingerprint_of(recipe, ReaderOptions{}, hash, kReadingCodecFormat);
    // Ties the function under test to the key really used. Without this, the cases could all pass
    // on reading_fingerprint_of while reading_fingerprint was built from other inputs.
    EXPECT_EQ(before, reading_fingerprint(true)) << "the build's own recipe and sources";
    Recipe changed_recipe = recipe;
    ReaderOptions changed_options;
    std::string changed_hash = hash;
    // Changes one of the three copies and leaves `recipe` and `hash` as they were, so `before`
    // still describes the unchanged inputs.
    GetParam().change(changed_recipe, changed_options, changed_hash);
    // The codec's format is the same in both calls, so a difference can come only from the change
    // just made. If this fails for a newly added field, the fingerprint does not take that field
    // in, and old readings would be reused after it changes.
    EXPECT_NE(
        reading_fingerprint_of(changed_recipe, changed_options, changed_hash, kReadingCodecFormat),
        before);
}

// One case for each parameter, so a failure names the parameter that was missed. Many fractional
// values move by just 0.01: a fingerprint that rounded them to one decimal would, for instance,
// give 0.50 and 0.51 the same key. A new field of the recipe or the options needs its own case
// here.
INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintFollows,
    ::testing::Values(
        FingerprintChange{"a pass's shrink",
                          [](auto& r, auto&, auto&) { r.passes[1].shrink += 1; }},
        FingerprintChange{"a pass's degrees by a hundredth",
                          [](auto& r, auto&, auto&) { r.passes[1].degrees += 0.01; }},
        FingerprintChange{
            "a pass's cut outs",
            [](auto& r, auto&, auto&) { r.passes[1].cut_outs = !r.passes[1].cut_outs; }},
        FingerprintChange{"a pass's reader",
                          [](auto& r, auto&, auto&) {
                              // Picks a value by looking at the present one, so the case holds
                              // whichever reader the recipe's second pass uses: ZBar becomes
                              // Zxing, and anything else becomes ZBar.
                              r.passes[1].reader = r.passes[1].reader == PassReader::ZBar
                                                       ? PassReader::Zxing
                                                       : PassReader::ZBar;
                          }},
        FingerprintChange{"a pass's candidates",
                          [](auto& r, auto&, auto&) {
                              // Works like the reader above: Bars becomes Squares and any other
                              // value becomes Bars, so the result differs from the start.
                              r.passes[1].candidates = r.passes[1].candidates == Candidates::Bars
                                                           ? Candidates::Squares
                                                           : Candidates::Bars;
                          }},
        FingerprintChange{"two passes swapped",
                          [](auto& r, auto&, auto&) { std::swap(r.passes[0], r.passes.back()); }},
        FingerprintChange{"a pass left out", [](auto& r, auto&, auto&) { r.passes.pop_back(); }},
        FingerprintChange{"the largest growth of a turned photo",
                          [](auto& r, auto&, auto&) { r.max_turn_growth += 0.01; }},
        FingerprintChange{"the cut outs' share of the photo",
                          [](auto& r, auto&, auto&) { r.cut_out_share += 1; }},
        FingerprintChange{"the least tilt turned",
                          [](auto& r, auto&, auto&) { r.min_turn_degrees += 0.5; }},
        FingerprintChange{"the largest square side",
                          [](auto& r, auto&, auto&) { r.max_square_side += 1; }},
        FingerprintChange{"the largest square side for zxing",
                          [](auto& r, auto&, auto&) { r.max_zxing_square_side += 1; }},
        FingerprintChange{"the recipe's small side",
                          [](auto& r, auto&, auto&) { r.small_side += 1; }},
        FingerprintChange{"the recipe's small photo side",
                          [](auto& r, auto&, auto&) { r.small_photo_side += 1; }},
        FingerprintChange{"the images retried per pass",
                          [](auto& r, auto&, auto&) { r.max_retried_images += 1; }},
        FingerprintChange{"the large retries per pass",
                          [](auto& r, auto&, auto&) { r.max_large_retries += 1; }},
        FingerprintChange{"the profile retries per pass",
                          [](auto& r, auto&, auto&) { r.max_profile_retries += 1; }},
        FingerprintChange{"the least straightened side",
                          [](auto& r, auto&, auto&) { r.min_straight_side += 1; }},
        FingerprintChange{"the largest straightened side",
                          [](auto& r, auto&, auto&) { r.max_straight_side += 1; }},
        FingerprintChange{"the straightened border",
                          [](auto& r, auto&, auto&) { r.straight_margin_share += 1; }},
        FingerprintChange{"two steps of a ladder swapped",
                          [](auto& r, auto&, auto&) {
                              // The first two steps must exist and differ from each other, as the
                              // indexes are unchecked and swapping equal steps would change
                              // nothing. The same steps remain, so only their order can alter the
                              // fingerprint.
                              std::vector<Step>& steps = ladder_with(r, StepKind::Outline);
                              std::swap(steps[0], steps[1]);
                          }},
        FingerprintChange{"a step left out",
                          [](auto& r, auto&, auto&) {
                              // Drops the last step of the ladder that contains a Whiten step,
                              // which need not be the Whiten step itself.
                              ladder_with(r, StepKind::Whiten).pop_back();
                          }},
        FingerprintChange{"a step's kind",
                          [](auto& r, auto&, auto&) {
                              // The step is looked up by its old kind before the new one is
                              // assigned; its other fields stay, so the kind alone has to make the
                              // difference.
                              step_of(r, StepKind::Sharpen).kind = StepKind::SharpenAcross;
                          }},
        FingerprintChange{"a step for zxing only",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Outline).zxing_only ^= true; }},
        FingerprintChange{"a step's reader option",
                          [](auto& r, auto&, auto&) {
                              // A fixed value is assigned here, so the case relies on the recipe's
                              // first Whiten step having a gate other than None. The size, budget
                              // and after cases below rest on the same condition for their own
                              // values.
                              step_of(r, StepKind::Whiten).gate = ReaderGate::None;
                          }},
        FingerprintChange{"a step's size rule",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Boost).size = SizeRule::Any;
                          }},
        FingerprintChange{"a step's budget",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).budget = Budget::LargeRetries;
                          }},
        FingerprintChange{"a step only after a budget's steps",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::ScaledReads).after = Budget::None;
                          }},
        FingerprintChange{"a step's pixels counted",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::GridTurn).counted ^= true; }},
        FingerprintChange{"the up-scaling factor",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::UpScale).factor += 1; }},
        FingerprintChange{"a retry's turn",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Turn).degrees.back() += 1; }},
        FingerprintChange{"a retry's turn more",
                          [](auto& r, auto&, auto&) {
                              // Appending makes the list longer whatever it holds, so this differs
                              // from the case above, which alters an angle and keeps the count.
                              step_of(r, StepKind::Turn).degrees.push_back(20);
                          }},
        FingerprintChange{"the bars' unroll reach",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::UnrollBars).degrees[0] += 1; }},
        FingerprintChange{"a small symbol read's factor",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::ScaledReads).scaled_reads[1].factor += 1;
                          }},
        FingerprintChange{"a small symbol read's binariser",
                          [](auto& r, auto&, auto&) {
                              // The exclusive or with true flips the flag from either value, so
                              // the case does not depend on what the recipe says.
                              step_of(r, StepKind::ScaledReads).scaled_reads[1].fixed ^= true;
                          }},
        FingerprintChange{"the blurred module radius",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Boost).radius += 1; }},
        FingerprintChange{"the blurred module gain",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Boost).gain += 0.01; }},
        FingerprintChange{"a square unroll reach",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Unroll).degrees[3] += 1; }},
        FingerprintChange{"the unrolled border",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Unroll).min_margin += 1; }},
        FingerprintChange{"the ink's share of the grey range",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Unroll).ink.share += 0.01; }},
        FingerprintChange{"the ink's range tail",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Unroll).ink.tail += 0.01; }},
        FingerprintChange{"the ink's least pixels",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Unroll).ink.min_pixels += 1;
                          }},
        FingerprintChange{"the ink's grey columns",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Unroll).ink.max_grey_columns += 1;
                          }},
        FingerprintChange{"the ink's slack",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Unroll).ink.slack += 1; }},
        FingerprintChange{"the profile rows",
                          [](auto& r, auto&, auto&) { step_of(r, StepKind::Profile).profile.rows += 1; }},
        FingerprintChange{"a deblur width",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.deblur_sigmas[0] += 0.01;
                          }},
        FingerprintChange{"the deblur rounds",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.deblur_rounds += 1;
                          }},
        FingerprintChange{"a profile unroll reach",
                          [](auto& r, auto&, auto&) {
                              // Shortens the list and leaves the other reaches alone, so the
                              // number of entries must count as well as their values. The list
                              // must not be empty here.
                              step_of(r, StepKind::Profile).profile.unroll_degrees.pop_back();
                          }},
        FingerprintChange{"a profile slant ratio",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.slant_ratios[1] += 0.1;
                          }},
        FingerprintChange{"the profile's least columns",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.min_columns += 1;
                          }},
        FingerprintChange{"the profile's least rows",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.min_rows += 1;
                          }},
        FingerprintChange{"the profile's paper margin",
                          [](auto& r, auto&, auto&) {
                              step_of(r, StepKind::Profile).profile.margin += 1;
                          }},
        FingerprintChange{"the corner search's block",
                          [](auto& r, auto&, auto&) { r.corner_search.block += 1; }},
        FingerprintChange{"the corner search's busy span",
                          [](auto& r, auto&, auto&) { r.corner_search.busy_span += 0.01; }},
        FingerprintChange{"the corner search's ink share",
                          [](auto& r, auto&, auto&) { r.corner_search.ink_share += 0.01; }},
        FingerprintChange{"the corner search's range tail",
                          [](auto& r, auto&, auto&) { r.corner_search.range_tail += 0.01; }},
        FingerprintChange{"the corner search's least range",
                          [](auto& r, auto&, auto&) { r.corner_search.min_range += 1; }},
        FingerprintChange{"the corner search's least blocks",
                          [](auto& r, auto&, auto&) { r.corner_search.min_blocks += 1; }},
        FingerprintChange{"the corner search's least thickness",
                          [](auto& r, auto&, auto&) { r.corner_search.min_thickness += 0.01; }},
        FingerprintChange{"the outline's joined blocks",
                          [](auto& r, auto&, auto&) { r.outline.join_blocks += 1; }},
        FingerprintChange{"the outline's largest run turn",
                          [](auto& r, auto&, auto&) { r.outline.max_run_turn += 0.01; }},
        FingerprintChange{"the outline's least side",
                          [](auto& r, auto&, auto&) { r.outline.min_side += 1; }},
        FingerprintChange{"the outline's largest side",
                          [](auto& r, auto&, auto&) { r.outline.max_side += 1; }},
        FingerprintChange{"the outline's border share",
                          [](auto& r, auto&, auto&) { r.outline.margin_share += 1; }},
        FingerprintChange{"the outline's least border",
                          [](auto& r, auto&, auto&) { r.outline.min_margin += 1; }},
        FingerprintChange{"the outline's small side",
                          [](auto& r, auto&, auto&) { r.outline.small_side += 1; }},
        FingerprintChange{"an outline's small scale",
                          [](auto& r, auto&, auto&) { r.outline.small_scales.back() += 1; }},
        FingerprintChange{"the outline's rectangle aspect",
                          [](auto& r, auto&, auto&) { r.outline.min_rectangle_aspect += 0.01; }},
        FingerprintChange{"the pdf417 row step",
                          [](auto& r, auto&, auto&) { r.pdf417.row_step += 1; }},
        FingerprintChange{"the pdf417 run tolerance",
                          [](auto& r, auto&, auto&) { r.pdf417.run_tolerance += 0.01; }},
        FingerprintChange{"the pdf417 least module",
                          [](auto& r, auto&, auto&) { r.pdf417.min_module += 0.01; }},
        FingerprintChange{"the pdf417 range tail",
                          [](auto& r, auto&, auto&) { r.pdf417.range_tail += 0.01; }},
        FingerprintChange{"the pdf417 least range",
                          [](auto& r, auto&, auto&) { r.pdf417.min_range += 1; }},
        FingerprintChange{"the pdf417 least rows",
                          [](auto& r, auto&, auto&) { r.pdf417.min_rows += 1; }},
        FingerprintChange{"the pdf417 rows in line",
                          [](auto& r, auto&, auto&) { r.pdf417.in_line_modules += 0.01; }},
        FingerprintChange{"the pdf417 least turn",
                          [](auto& r, auto&, auto&) { r.pdf417.min_turn_degrees += 0.5; }},
        FingerprintChange{"the pdf417 search growth",
                          [](auto& r, auto&, auto&) { r.pdf417.search_growth += 0.01; }},
        FingerprintChange{"the pdf417 least search side",
                          [](auto& r, auto&, auto&) { r.pdf417.min_search_side += 1; }},
        FingerprintChange{"the pdf417 margin",
                          [](auto& r, auto&, auto&) { r.pdf417.margin_modules += 0.5; }},
        FingerprintChange{"the pdf417 largest box side",
                          [](auto& r, auto&, auto&) { r.pdf417.max_box_side += 1; }},
        FingerprintChange{"the largest boosted side of a photo",
                          [](auto& r, auto&, auto&) { r.nothing_read_steps.at(0).max_side += 1; }},
        FingerprintChange{"a photo's last step left out",
                          [](auto& r, auto&, auto&) { r.nothing_read_steps.clear(); }},
        FingerprintChange{"the cross check",
                          [](auto&, auto& o, auto&) { o.cross_check = !o.cross_check; }},
        FingerprintChange{"the small retries",
                          [](auto&, auto& o, auto&) { o.small_retries = !o.small_retries; }},
        FingerprintChange{"the large retries",
                          [](auto&, auto& o, auto&) { o.large_retries = !o.large_retries; }},
        FingerprintChange{"the straightening",
                          [](auto&, auto& o, auto&) { o.straighten = !o.straighten; }},
        FingerprintChange{"the whitening", [](auto&, auto& o, auto&) { o.whiten = !o.whiten; }},
        FingerprintChange{"the small side", [](auto&, auto& o, auto&) { o.small_side = 321; }},
        FingerprintChange{"the small photo side",
                          [](auto&, auto& o, auto&) { o.small_photo_side = 321; }},
        FingerprintChange{"the source hash", [](auto&, auto&, auto& h) { h.back() ^= 1; }}),
    [](const auto& info) { return test::case_name(info.param.name); });

TEST(ReadingFingerprint, sourceHashIsTakenAtBuildTime) {
    const std::string_view hash = reading_source_hash();
    // The length is checked apart from the characters because an empty hash would pass the next
    // check, having no character outside the set.
    EXPECT_EQ(hash.size(), 64u);
    // npos means that no character falls outside the set. Upper-case hex digits are refused too.
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string_view::npos);
}

} // namespace
} // namespace plotwell
