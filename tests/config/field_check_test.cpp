/*
 * Checks the messages a user gets for configuration text that a run could not use. One table
 * drives field_text_problem, which judges a single field from its key, its shown kind and its
 * text; a second test drives pod_range_problem, which judges start and end locators together. An
 * empty result means there is nothing to report, so the two functions divide the work: a locator
 * without a pod number is reported for its own field and ignored by the range check.
 */
#include <gtest/gtest.h>

#include "config/field_check.h"

namespace plotwell {
namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// just letters, digits or underscores.
struct FieldCase {
    const char* name;
    const char* key;
    // The kind passed along with the key. It does not always decide: number_of_phones is passed as
    // Text here and is still judged as a count.
    FieldKind shown;
    const char* text;
    const char* problem; // empty: reads
};

class FieldTextProblem : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldTextProblem, namesWhatARunCannotRead) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(field_text_problem(c.key, c.shown, c.text), c.problem);
}

// A known key outranks the shown kind, while my_count and my_note are judged by the kind alone.
// Emptiness is reported for desk_count but not for desks_end_locator. The twenty-digit pod number
// does end in digits, yet exceeds the 64-bit maximum 9223372036854775807, so it gets its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTextProblem,
    testing::Values(
        FieldCase{"countInDigits", "desk_count", FieldKind::Integer, " 12 ", ""},
        FieldCase{"countInWords", "desk_count", FieldKind::Integer, "eight",
                  "'eight' does not read as a whole number: a run makes nothing for it."},
        FieldCase{"countStoredAsTextStaysACount", "number_of_phones", FieldKind::Text, "2x",
                  "'2x' does not read as a whole number: a run makes nothing for it."},
        FieldCase{"emptyCount", "desk_count", FieldKind::Integer, "",
                  "Empty: a run reads no number here, and makes nothing for it."},
        FieldCase{"fractionalCount", "max_pod_desk_size", FieldKind::Integer, "6.5",
                  "'6.5' does not read as a whole number: a run makes nothing for it."},
        FieldCase{"unknownIntegerKey", "my_count", FieldKind::Integer, "three",
                  "'three' does not read as a whole number: a run makes nothing for it."},
        FieldCase{"unknownTextKeyAnyText", "my_note", FieldKind::Text, "three", ""},
        FieldCase{"realReads", "my_ratio", FieldKind::Real, "2.5e3", ""},
        FieldCase{"realInWords", "my_ratio", FieldKind::Real, "half",
                  "'half' does not read as a number."},
        FieldCase{"startLocatorWithPod", "desks_start_locator", FieldKind::Locator, "01.E.41", ""},
        FieldCase{"startLocatorWithoutPod", "desks_start_locator", FieldKind::Locator, "01.E.x",
                  "'01.E.x' does not end in a pod number: a run makes no pod desks."},
        FieldCase{"endLocatorWithoutPod", "desks_end_locator", FieldKind::Locator, "01.E",
                  "'01.E' does not end in a pod number: a run makes no pod desks."},
        FieldCase{"podNumberTooLong", "desks_end_locator", FieldKind::Locator,
                  "01.E.99999999999999999999",
                  "'01.E.99999999999999999999' has a pod number too long to read: a run makes "
                  "no pod desks."},
        FieldCase{"emptyLocator", "desks_end_locator", FieldKind::Locator, "", ""},
        FieldCase{"roomLocatorNeedsNoNumber", "room_locator", FieldKind::Locator, "01.B", ""},
        FieldCase{"flagNeverMarked", "unique_desk_numbers", FieldKind::Flag, "eight", ""}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(PodRangeProblem, namesAnotherPrefixAndABackwardRange) {
    EXPECT_EQ(pod_range_problem("01.E.41", "01.E.45"), "");
    // Both ends are included, so equal locators name one pod and are not a backward range.
    EXPECT_EQ(pod_range_problem("01.E.41", "01.E.41"), "");
    EXPECT_EQ(pod_range_problem("01.E.41", "01.F.45"),
              "'01.F.45' has another prefix than the start locator '01.E.41': a run makes no pod "
              "desks.");
    EXPECT_EQ(pod_range_problem("01.E.45", "01.E.41"),
              "The range from '01.E.45' to '01.E.41' runs backwards: a run makes no pod desks.");
    // Left to the fields' own marks.
    EXPECT_EQ(pod_range_problem("", "01.E.41"), "");
    // The prefixes differ here too, but without a pod number in the start there is no range to
    // compare.
    EXPECT_EQ(pod_range_problem("01.E.x", "01.F.41"), "");
}

} // namespace
} // namespace plotwell
