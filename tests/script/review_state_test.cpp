// What the review view shows of a folder: codes read, struck and typed, the
// no-label mark, findings settled by hand; which folder needs the
// technician next; which typed codes are refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/review_state.h"
#include "script/site_review.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

// Builds check folders, findings and review entries in memory and feeds them to the functions
// behind the review view. folder_review_state merges the three into a FolderReviewState, and the
// remaining functions work on such states: the summary, the tally, the search for a code in
// another folder, the step to the next folder needing attention and the refusal of a typed code.
// This path ties the inputs together, since the desk, its entry in the JSON and its findings are
// matched by it. The later tests skip the merge and fill states by hand.
constexpr const char* kDesk = "Open Office/Desk 1";

// A desk whose two photos read these texts.
CheckFolder desk(std::vector<std::string> first, std::vector<std::string> second = {}) {
    CheckFolder folder;
    folder.room = "Open Office";
    folder.folder = kDesk;
    folder.kind = kDeskKind;
    // Both photos are there even when no texts are given, so desk({}) is a desk that was
    // photographed but gave no code. A desk without photos has to be built directly.
    folder.photos.push_back(CheckPhoto{"a.jpg", "", "", std::move(first)});
    folder.photos.push_back(CheckPhoto{"b.jpg", "", "", std::move(second)});
    return folder;
}

// The last parameter is for findings that span several folders, such as a duplicate code; the
// other kinds used here leave it empty.
Finding finding(FindingKind kind, std::string folder, std::vector<std::string> folders = {}) {
    Finding f;
    f.kind = kind;
    f.room = "Open Office";
    f.folder = std::move(folder);
    f.folder_kind = kDeskKind;
    f.subject = "SN-1";
    f.folders = std::move(folders);
    return f;
}

// Takes the bare JSON object of one folder and wraps it in a complete review. For example
// {"rejected": ["SN-1"]} ends up under "folders" and "Open Office/Desk 1".
SiteReview review_of(const std::string& entry_json) {
    auto review = SiteReview::from_json(R"({"version": 1, "folders": {")" + std::string(kDesk) +
                                        R"(": )" + entry_json + "}}");
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here
    // and an empty review is returned, so a failed result is never dereferenced.
    EXPECT_TRUE(review.ok()) << review.error();
    return review.ok() ? *review : SiteReview{};
}

// The cases fill this by position: first the inputs, then what is expected. The lists read, struck
// and typed share one type, so two of them in the wrong order still compile.
struct StateCase {
    std::string what;
    CheckFolder folder;
    std::string entry; // the desk's entry in site_review.json; empty: none
    std::vector<Finding> findings;
    std::vector<std::string> read;
    std::vector<std::string> struck;
    std::vector<std::string> typed;
    bool needs_attention;
    std::string summary;
};

class FolderState : public testing::TestWithParam<StateCase> {};

TEST_P(FolderState, mergesWhatWasReadWithTheReviewAsItStandsNow) {
    const StateCase& c = GetParam();
    // A case without an entry still passes a pointer to an empty review. A null pointer means
    // something else: the state is then taken from the check, as the tests without a review show.
    const SiteReview review = c.entry.empty() ? SiteReview{} : review_of(c.entry);
    const FolderReviewState state = folder_review_state(c.folder, &review, c.findings);
    EXPECT_EQ(state.read, c.read);
    EXPECT_EQ(state.struck, c.struck);
    EXPECT_EQ(state.typed, c.typed);
    EXPECT_EQ(state.needs_attention(), c.needs_attention);
    EXPECT_EQ(state_summary(state), c.summary);
}

// A code read twice is listed once, in the order first seen: SN-1 and SN-2 from one photo and SN-1
// from the other give "2 read". Striking moves a text from read to struck, and a desk left with
// nothing read, typed or marked needs attention. A settled finding no longer asks for attention
// but is still counted in the summary. A duplicate code is not settled by documenting the desk,
// and it reaches this desk through its folder list although its own folder is Desk 0.
INSTANTIATE_TEST_SUITE_P(
    ReviewState, FolderState,
    testing::Values(StateCase{"codes read in several photos count once",
                              desk({"SN-1", "SN-2"}, {"SN-1"}),
                              "",
                              {},
                              {"SN-1", "SN-2"},
                              {},
                              {},
                              false,
                              "2 read"},
                    StateCase{"a struck text leaves the read codes",
                              desk({"SN-1", "9074932437075"}),
                              R"({"rejected": ["9074932437075"]})",
                              {},
                              {"SN-1"},
                              {"9074932437075"},
                              {},
                              false,
                              "1 read"},
                    StateCase{"striking the only code leaves the desk needing attention",
                              desk({"SN-1"}),
                              R"({"rejected": ["SN-1"]})",
                              {},
                              {},
                              {"SN-1"},
                              {},
                              true,
                              "No code"},
                    StateCase{"a struck text no photo reads any more stays listed to restore",
                              desk({"SN-1"}),
                              R"({"rejected": ["OLD-7"]})",
                              {},
                              {"SN-1"},
                              {"OLD-7"},
                              {},
                              false,
                              "1 read"},
                    StateCase{"a typed code settles the finding of a desk without code",
                              desk({}),
                              R"({"typed": ["SN-20419-K"]})",
                              {finding(FindingKind::DeskWithoutCode, kDesk)},
                              {},
                              {},
                              {"SN-20419-K"},
                              false,
                              "1 typed, 1 finding"},
                    StateCase{"a no label mark settles the finding of a desk without photo",
                              CheckFolder{"Open Office", kDesk, kDeskKind, "E.41A", {}, {}},
                              R"({"no_label": "desk removed"})",
                              {finding(FindingKind::DeskWithoutPhoto, kDesk)},
                              {},
                              {},
                              {},
                              false,
                              "No label: desk removed, 1 finding"},
                    StateCase{"a desk without code needs attention until it is documented",
                              desk({}),
                              "",
                              {finding(FindingKind::DeskWithoutCode, kDesk)},
                              {},
                              {},
                              {},
                              true,
                              "No code, 1 finding"},
                    StateCase{"a code in two folders keeps a documented desk needing attention",
                              desk({"SN-1"}),
                              "",
                              {finding(FindingKind::DuplicateCode, "Open Office/Desk 0",
                                       {"Open Office/Desk 0", kDesk})},
                              {"SN-1"},
                              {},
                              {},
                              true,
                              "1 read, 1 finding"},
                    StateCase{"findings of other folders are not the desk's",
                              desk({"SN-1"}),
                              "",
                              {finding(FindingKind::DeskWithoutCode, "Open Office/Desk 2")},
                              {"SN-1"},
                              {},
                              {},
                              false,
                              "1 read"},
                    StateCase{"read and typed codes with a no label mark are all shown",
                              desk({"SN-1"}),
                              R"({"typed": ["SN-9"], "no_label": "label torn"})",
                              {},
                              {"SN-1"},
                              {},
                              {"SN-9"},
                              false,
                              "1 read, 1 typed, marked no label"}),
    [](const testing::TestParamInfo<StateCase>& info) { return test::case_name(info.param.what); });

TEST(FolderStateWithoutReview, takesTypedStruckAndNoLabelFromTheCheck) {
    // site_review.json could not be read: the view shows what the check saw.
    CheckFolder folder = desk({"SN-1", "SN-2"});
    // SN-2 is still in the photo's texts but was rejected, so it has to appear as struck and not
    // as read. SN-7 comes from no photo and is listed as typed.
    folder.codes = {CheckCode{"SN-1", "CODE128", "a.jpg"},
                    CheckCode{"SN-7", kTypedSymbology, "", true}};
    folder.rejected = {"SN-2"};
    folder.no_label = "label torn";
    const FolderReviewState state = folder_review_state(folder, nullptr, {});
    EXPECT_EQ(state.read, std::vector<std::string>{"SN-1"});
    EXPECT_EQ(state.typed, std::vector<std::string>{"SN-7"});
    EXPECT_EQ(state.struck, std::vector<std::string>{"SN-2"});
    EXPECT_EQ(state.no_label, std::optional<std::string>("label torn"));
}

TEST(FolderStateWithoutReview, aReviewWithoutEntryForTheFolderOverridesTheCheck) {
    // The review as it stands now wins over the check that ran before an edit.
    CheckFolder folder = desk({"SN-1"});
    folder.codes = {CheckCode{"SN-7", kTypedSymbology, "", true}};
    folder.no_label = "label torn";
    const SiteReview empty;
    // The review is empty but not null, so it decides. The typed code and the mark the check
    // recorded must both be gone, whereas a null review would have kept them.
    const FolderReviewState state = folder_review_state(folder, &empty, {});
    EXPECT_TRUE(state.typed.empty());
    EXPECT_FALSE(state.no_label.has_value());
}

// One folder is changed step by step, so the order matters: the checks before the last rely on it
// having no photos. A desk or a piece of equipment counts even when empty, a folder outside the
// plan only once it holds a photo.
TEST(ReviewedFolders, areDesksEquipmentAndFoldersOutsideThePlanWithPhotos) {
    CheckFolder folder;
    folder.kind = kDeskKind;
    EXPECT_TRUE(is_reviewed_folder(folder));
    folder.kind = "printer";
    EXPECT_TRUE(is_reviewed_folder(folder));
    folder.kind = kOutsidePlanKind;
    EXPECT_FALSE(is_reviewed_folder(folder));
    folder.photos.push_back(CheckPhoto{"stray.jpg", "", "", {"SN-9"}});
    EXPECT_TRUE(is_reviewed_folder(folder));
}

TEST(ReviewedFolders, aFolderOutsideThePlanNeedsAttentionWhileItHasAFinding) {
    CheckFolder folder;
    folder.folder = "Open Office/old";
    folder.kind = kOutsidePlanKind;
    folder.photos.push_back(CheckPhoto{"stray.jpg", "", "", {"SN-9"}});
    // The folder has a code, which would be enough to document a desk. Here attention has to
    // follow the finding alone.
    folder.codes.push_back(CheckCode{"SN-9", "CODE-128", "stray.jpg"});
    Finding stray;
    stray.kind = FindingKind::PhotoOutsidePlan;
    stray.folder = folder.folder;
    const SiteReview empty;
    EXPECT_TRUE(folder_review_state(folder, &empty, {stray}).needs_attention());
    // The same folder without the finding no longer needs attention. In the tally both states stay
    // out of the "0 of 0", yet the one with the finding still counts as needing attention.
    const FolderReviewState settled = folder_review_state(folder, &empty, {});
    EXPECT_FALSE(settled.needs_attention());
    // It is not counted among the folders to document.
    EXPECT_EQ(review_tally({settled, folder_review_state(folder, &empty, {stray})}),
              "0 of 0 folders documented, 1 needs attention.");
}

// Folder states written as letters: 'd' documented, 'A' needs attention.
std::vector<FolderReviewState> states_of(const std::string& pattern) {
    std::vector<FolderReviewState> states;
    for (char c : pattern) {
        FolderReviewState state;
        // A code is all that makes a state documented. For another letter the state stays empty,
        // with nothing read, typed or marked, and so needs attention.
        if (c == 'd')
            state.read = {"SN"};
        states.push_back(state);
    }
    return states;
}

TEST(FolderHoldingCode, findsTheCodeReadOrTypedInAnotherFolder) {
    // The letters only provide three states. The codes set below replace what the pattern gave, so
    // SN-T is in folder 1 alone and SN-R in folder 2 alone.
    std::vector<FolderReviewState> states = states_of("dAd");
    states[1].typed = {"SN-T"};
    states[2].read = {"SN-R"};
    // The second argument is the folder that asks, which is left out of the search; the result is
    // the index of the folder holding the code.
    EXPECT_EQ(folder_holding_code(states, 0, "SN-T"), std::optional<std::size_t>(1));
    EXPECT_EQ(folder_holding_code(states, 0, "SN-R"), std::optional<std::size_t>(2));
    // Its own folder does not count.
    EXPECT_EQ(folder_holding_code(states, 2, "SN-R"), std::nullopt);
    EXPECT_EQ(folder_holding_code(states, 0, "SN-NEW"), std::nullopt);
}

// Both indexes are positions in the pattern. The current one may be missing, when no folder is
// selected, or lie past the end, when the list has become shorter.
struct NextCase {
    std::string what;
    std::string pattern;
    std::optional<std::size_t> current;
    std::optional<std::size_t> expected;
};

class NextNeedingAttention : public testing::TestWithParam<NextCase> {};

TEST_P(NextNeedingAttention, skipsDocumentedFoldersAndWraps) {
    const NextCase& c = GetParam();
    EXPECT_EQ(next_needing_attention(states_of(c.pattern), c.current), c.expected);
    // Backwards over the reversed folders gives the mirrored folder.
    std::string reversed(c.pattern.rbegin(), c.pattern.rend());
    // Index i becomes n - 1 - i in the reversed pattern. For "AdAd" with current 2 and expected 0,
    // the reversed "dAdA" has current 1, and going backwards must give 3.
    const std::size_t n = c.pattern.size();
    std::optional<std::size_t> mirrored_current;
    // An index past the end has no mirror image, and the unsigned subtraction would wrap round to
    // a huge number. It becomes no current folder, so for "Ad" with 9 the backward search over
    // "dA" starts at the last folder and gives 1.
    if (c.current && *c.current < n)
        mirrored_current = n - 1 - *c.current;
    std::optional<std::size_t> mirrored;
    // An expected index exists only when the pattern has folders, so n - 1 cannot wrap below zero
    // here.
    if (c.expected)
        mirrored = n - 1 - *c.expected;
    EXPECT_EQ(previous_needing_attention(states_of(reversed), mirrored_current), mirrored);
}

// The search starts after the current folder, wraps once and tries the current folder last. That
// is why "dAd" from 1 comes back to 1, while "ddd" ends with none and does not go round for ever.
INSTANTIATE_TEST_SUITE_P(
    ReviewState, NextNeedingAttention,
    testing::Values(NextCase{"from no folder the first needing attention", "ddAdA", std::nullopt,
                             2},
                    NextCase{"documented folders after the current are skipped", "AddA", 0, 3},
                    NextCase{"past the last it wraps to the first", "AdAd", 2, 0},
                    NextCase{"the current folder alone comes back to itself", "dAd", 1, 1},
                    NextCase{"every folder documented gives none", "ddd", 1, std::nullopt},
                    NextCase{"no folders give none", "", std::nullopt, std::nullopt},
                    NextCase{"a current index past the end starts at the first", "Ad", 9, 0}),
    [](const testing::TestParamInfo<NextCase>& info) { return test::case_name(info.param.what); });

// An empty expected text means the code is accepted; otherwise it is the exact message for the
// technician.
struct RefusalCase {
    std::string what;
    std::string code;
    std::string expected;
};

class TypedCodeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TypedCodeRefusal, saysWhyATypedCodeIsNotAdded) {
    // Each list holds one different code, so the message shows which list caused the refusal. The
    // struck list must not cause one, because typing a struck text again is allowed.
    FolderReviewState state;
    state.read = {"SN-1"};
    state.typed = {"SN-20419-K"};
    state.struck = {"OLD-7"};
    EXPECT_EQ(typed_code_refusal(state, GetParam().code), GetParam().expected);
}

// White space around the code is dropped before it is compared, and the message quotes what
// remains. " SN-1 " is therefore found among the read codes, the line break a scanner sends does
// not hide a duplicate, and a blank with a tab leaves no code at all.
INSTANTIATE_TEST_SUITE_P(
    ReviewState, TypedCodeRefusal,
    testing::Values(RefusalCase{"a new code is added", "SN-5", ""},
                    RefusalCase{"a struck text may be typed", "OLD-7", ""},
                    RefusalCase{"blank input adds nothing", " \t", "No code to add."},
                    RefusalCase{"a code typed already, scanned with a line break", "SN-20419-K\r\n",
                                "'SN-20419-K' is typed for this folder already."},
                    RefusalCase{"a code a photo reads already", " SN-1 ",
                                "'SN-1' is read from a photo of this folder already."}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names and refuses
        // duplicates, so the descriptions must stay different after case_name.
        return test::case_name(info.param.what);
    });

TEST(ReviewTally, countsDocumentedFoldersAndThoseNeedingAttention) {
    // The verb follows the second number: one folder "needs", two "need". In both patterns the two
    // numbers add up to the total, as each state is either documented or needing attention.
    EXPECT_EQ(review_tally(states_of("ddA")), "2 of 3 folders documented, 1 needs attention.");
    EXPECT_EQ(review_tally(states_of("dAA")), "1 of 3 folders documented, 2 need attention.");
}

} // namespace
} // namespace plotwell
