// site_review.json in the check: typed codes, struck texts and folders
// without label, as the check counts them and as site_codes.csv, the report
// and the summary line show them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "script/site_check_summary.h"
#include "script/site_codes_csv.h"
#include "script/site_report_html.h"
#include "script/site_review_check.h"

namespace plotwell {
namespace {

// Makes a desk in the room "Open Office" whose locator equals its folder path. The codes are
// stored twice, as the photo's own reads and as the folder's codes, because a review changes the
// second list and leaves the first.
CheckFolder desk(const std::string& folder, std::vector<std::string> codes = {},
                 bool with_photo = true) {
    CheckFolder f{"Open Office", folder, kDeskKind, folder, {}, {}, "Open Office"};
    if (with_photo) {
        f.photos.push_back({folder + ".jpg", "digest-" + folder, ""});
        // This copy has to come before the loop below, which moves the strings out. In the other
        // order the photo would hold emptied texts.
        f.photos[0].codes = codes;
    }
    for (std::string& c : codes)
        f.codes.push_back({std::move(c), "CODE-128", f.photos.empty() ? "" : f.photos[0].name});
    return f;
}

// The same folder, but of the kind that is not in the plan and without a locator. It keeps its
// room, photo and codes.
CheckFolder outside(const std::string& folder, std::vector<std::string> codes) {
    CheckFolder f = desk(folder, std::move(codes));
    f.kind = kOutsidePlanKind;
    f.locator.clear();
    return f;
}

struct Expected {
    FindingKind kind;
    std::string folder;
    std::string subject;
    // Folders where the duplicated code was typed and not read. The default lets the other cases
    // leave it out.
    std::vector<std::string> typed_in{};
};

// In each case, documented equals read plus typed plus no_label, so a desk is counted in one of
// the three. A read code wins over a typed one, and either wins over a missing label. The codes
// count includes the typed ones.
struct Counts {
    std::size_t documented, read, typed, no_label, codes, codes_typed;
};

struct ReviewCase {
    std::string name;
    std::vector<CheckFolder> folders;
    // The review is built by edits and not given as data, so the cases go through the same calls
    // that change a review elsewhere.
    std::function<void(SiteReview&)> edit;
    std::vector<Expected> findings; // in order
    Counts counts;
};

// Codes count per folder: X read on A and B makes two codes and one DuplicateCode under A, the
// first folder. Striking X on B leaves X, SN-A and SN-B, so three codes and no finding. Striking
// it on C, which is no folder here, leaves the duplicate and adds a finding for the entry itself.
// Likewise SN-1 typed for Gone/D9 does not double the SN-1 read on A.
std::vector<ReviewCase> cases() {
    return {
        {"typedCodeDocumentsADeskThatReadNone",
         {desk("A")},
         [](SiteReview& r) { (void)r.add_typed("A", "SN-1"); },
         {},
         {1, 0, 1, 0, 1, 1}},
        {"readAndTypedOnOneDeskCountsAsRead",
         {desk("A", {"R-1"})},
         [](SiteReview& r) { (void)r.add_typed("A", "T-1"); },
         {},
         {1, 1, 0, 0, 2, 1}},
        {"typedTextAlreadyReadThereCountsOnceAsRead",
         {desk("A", {"SN-1"})},
         [](SiteReview& r) { (void)r.add_typed("A", "SN-1"); },
         {},
         {1, 1, 0, 0, 1, 0}},
        {"rejectedTextLeavesTheDeskWithoutCode",
         {desk("A", {"9074932437075"})},
         [](SiteReview& r) { (void)r.reject("A", "9074932437075"); },
         {{FindingKind::DeskWithoutCode, "A", ""}},
         {0, 0, 0, 0, 0, 0}},
        {"rejectedTextNoLongerDoublesAnotherDesk",
         {desk("A", {"X", "SN-A"}), desk("B", {"X", "SN-B"})},
         [](SiteReview& r) { (void)r.reject("B", "X"); },
         {},
         {2, 2, 0, 0, 3, 0}},
        {"rejectedTextInOneFolderStaysInAnother",
         {desk("A", {"X"}), desk("B", {"X"})},
         [](SiteReview& r) { (void)r.reject("C", "X"); },
         {{FindingKind::DuplicateCode, "A", "X"}, {FindingKind::ReviewOutsidePlan, "C", ""}},
         {2, 2, 0, 0, 2, 0}},
        {"noLabelDeskWithPhotosIsDocumentedWithoutFinding",
         {desk("A")},
         [](SiteReview& r) { (void)r.set_no_label("A", "desk has no asset label"); },
         {},
         {1, 0, 0, 1, 0, 0}},
        {"noLabelDeskWithoutPhotoIsDocumentedWithoutFinding",
         {desk("A", {}, false)},
         [](SiteReview& r) { (void)r.set_no_label("A", "no desk there any more"); },
         {},
         {1, 0, 0, 1, 0, 0}},
        {"noLabelDeskThatReadACodeCountsAsRead",
         {desk("A", {"SN-1"})},
         [](SiteReview& r) { (void)r.set_no_label("A", "label torn"); },
         {},
         {1, 1, 0, 0, 1, 0}},
        {"typedCodeDoublingAReadOneElsewhereNamesTheTypedFolder",
         {desk("A", {"SN-1"}), desk("B")},
         [](SiteReview& r) { (void)r.add_typed("B", "SN-1"); },
         {{FindingKind::DuplicateCode, "A", "SN-1", {"B"}}},
         {2, 1, 1, 0, 2, 1}},
        {"sameCodeTypedInTwoFoldersIsADuplicate",
         {desk("A"), desk("B")},
         [](SiteReview& r) {
             (void)r.add_typed("A", "SN-1");
             (void)r.add_typed("B", "SN-1");
         },
         {{FindingKind::DuplicateCode, "A", "SN-1", {"A", "B"}}},
         {2, 0, 2, 0, 2, 2}},
        {"entriesForFoldersNotInThePlanAreFindingsAndChangeNothing",
         {desk("A", {"SN-1"}), outside("A/old", {"SN-8"})},
         [](SiteReview& r) {
             (void)r.add_typed("Gone/D9", "SN-1");
             (void)r.set_no_label("A/old", "stale");
         },
         {{FindingKind::ReviewOutsidePlan, "Gone/D9", ""},
          {FindingKind::ReviewOutsidePlan, "A/old", ""},
          {FindingKind::PhotoOutsidePlan, "A/old", "A/old.jpg"}},
         {1, 1, 0, 0, 2, 0}},
    };
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ReviewCase.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const ReviewCase& c, std::ostream* os) {
    *os << c.name;
}

class ReviewInCheck : public testing::TestWithParam<ReviewCase> {};

TEST_P(ReviewInCheck, findingsAndCounts) {
    const ReviewCase& c = GetParam();
    // A copy, because applying the review changes the folders in place and the parameter is const.
    std::vector<CheckFolder> folders = c.folders;
    SiteReview review;
    c.edit(review);
    // Applying the review returns findings for entries that match no planned folder. The check
    // puts them in their place among its own, after duplicates and ahead of photos outside the
    // plan.
    const SiteCheckResult result = check_site(folders, apply_site_review(folders, review));
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(result.findings.size(), c.findings.size());
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
        const Finding& f = result.findings[i];
        SCOPED_TRACE(finding_text(f));
        EXPECT_EQ(f.kind, c.findings[i].kind);
        EXPECT_EQ(f.folder, c.findings[i].folder);
        EXPECT_EQ(f.subject, c.findings[i].subject);
        EXPECT_EQ(f.typed_in, c.findings[i].typed_in);
    }
    EXPECT_EQ(result.desks_documented, c.counts.documented);
    EXPECT_EQ(result.desks_read, c.counts.read);
    EXPECT_EQ(result.desks_typed, c.counts.typed);
    EXPECT_EQ(result.desks_no_label, c.counts.no_label);
    EXPECT_EQ(result.codes, c.counts.codes);
    EXPECT_EQ(result.codes_typed, c.counts.codes_typed);
}

// The case names go to GoogleTest unchanged, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReviewInCheck, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ReviewCase>& info) {
                             return info.param.name;
                         });

// The desk of the outputs' tests: a code read, one struck, one typed.
std::vector<CheckFolder> reviewed_folders() {
    // P1A has two reads, P1B and P1C have a photo without codes. The review below settles P1B but
    // not P1C, so one desk stays undocumented for the totals.
    std::vector<CheckFolder> folders = {desk("Open Office/P1A", {"SN-1", "9074932437075"}),
                                        desk("Open Office/P1B"), desk("Open Office/P1C")};
    SiteReview review;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(review.add_typed("Open Office/P1A", "SN-20419-K"));
    EXPECT_TRUE(review.reject("Open Office/P1A", "9074932437075"));
    EXPECT_TRUE(review.set_no_label("Open Office/P1B", "desk has <no> label"));
    // An empty result means that all three entries found their folder.
    EXPECT_TRUE(apply_site_review(folders, review).empty());
    return folders;
}

TEST(ReviewApplied, typedCodesFollowTheReadOnesAndStruckTextsStayInThePhoto) {
    const std::vector<CheckFolder> folders = reviewed_folders();
    const CheckFolder& a = folders[0];
    // Two reads, less the struck one, plus the typed one.
    ASSERT_EQ(a.codes.size(), 2u);
    EXPECT_EQ(a.codes[0].text, "SN-1");
    EXPECT_FALSE(a.codes[0].typed);
    EXPECT_EQ(a.codes[1].text, "SN-20419-K");
    EXPECT_TRUE(a.codes[1].typed);
    EXPECT_EQ(a.codes[1].symbology, kTypedSymbology);
    // A typed code was not read from a picture, so it names no photo.
    EXPECT_EQ(a.codes[1].photo, "");
    EXPECT_EQ(a.rejected, (std::vector<std::string>{"9074932437075"}));
    // The photo keeps both reads, the struck one included. The review alters what counts for the
    // folder, not the record of what was read.
    EXPECT_EQ(a.photos[0].codes, (std::vector<std::string>{"SN-1", "9074932437075"}));
    EXPECT_EQ(folders[1].no_label, "desk has <no> label");
}

TEST(ReviewApplied, siteCodesCsvHasTypedRowsAndNoStruckText) {
    // P1B and P1C hold no codes and so have no rows. The typed row carries TYPED as its symbology
    // and ends in a comma, because its photo is empty.
    EXPECT_EQ(
        site_codes_csv(reviewed_folders()),
        "room,folder,kind,locator,code,symbology,photo\r\n"
        "Open Office,Open Office/P1A,desk,Open Office/P1A,SN-1,CODE-128,Open Office/P1A.jpg\r\n"
        "Open Office,Open Office/P1A,desk,Open Office/P1A,SN-20419-K,TYPED,\r\n");
}

TEST(ReviewApplied, reportMarksTypedStrikesRejectedAndGivesTheNoLabelReason) {
    const std::vector<CheckFolder> folders = reviewed_folders();
    // No review findings are passed on, since reviewed_folders has already checked that there are
    // none.
    const SiteCheckResult result = check_site(folders);
    std::string html;
    write_site_report_html({"Site", "2026-12-16 12:00 UTC", folders, result, {}},
                           [&html](std::string_view piece) { html += piece; });
    EXPECT_NE(html.find("SN-20419-K <span class=\"typed\">typed</span>"), std::string::npos);
    EXPECT_NE(html.find("<del>9074932437075</del>"), std::string::npos);
    // The reason is free text from the review and must be escaped like the names.
    EXPECT_NE(html.find("No label: desk has &lt;no&gt; label"), std::string::npos);
    // The struck text is in no list of codes.
    EXPECT_EQ(html.find("<span class=\"code\">9074932437075"), std::string::npos);
    // P1A and P1B documented, P1C not: in the totals and in the room.
    EXPECT_NE(html.find("2 of 3 desks documented (1 read, 0 typed, 1 without label)"),
              std::string::npos);
    EXPECT_NE(html.find("<p class=\"meta\">2 of 3 desks documented</p>"), std::string::npos);
    EXPECT_NE(html.find("2 of 3 (66%)"), std::string::npos) << "room completion";
}

TEST(ReviewApplied, summaryLineSplitsTheDesksOnlyWhenTheReviewAddedSome) {
    SiteCheckResult plain;
    plain.desks = 32;
    plain.desks_documented = 30;
    plain.desks_read = 30;
    plain.codes = 41;
    // Empty findings will do, as the line gives just their number.
    plain.findings.resize(3);
    EXPECT_EQ(site_check_line(plain, nullptr),
              "Site check: 30 of 32 desks documented, 41 codes, 3 findings.");

    // The split adds up to the documented desks: 27 + 2 + 1 = 30. The number of codes stays 41,
    // because typed codes are part of it and are not listed apart.
    SiteCheckResult reviewed = plain;
    reviewed.desks_read = 27;
    reviewed.desks_typed = 2;
    reviewed.desks_no_label = 1;
    reviewed.codes_typed = 2;
    EXPECT_EQ(site_check_line(reviewed, nullptr),
              "Site check: 30 of 32 desks documented (27 read, 2 typed, 1 without label), 41 "
              "codes, 3 findings.");
}

TEST(ReviewApplied, findingTextsSayWhatTheReviewAdded) {
    std::vector<CheckFolder> folders = {desk("A", {"SN-1"}), desk("B")};
    SiteReview review;
    ASSERT_TRUE(review.add_typed("B", "SN-1"));
    ASSERT_TRUE(review.add_typed("Gone", "SN-9"));
    const SiteCheckResult result = check_site(folders, apply_site_review(folders, review));
    std::vector<std::string> texts;
    for (const Finding& f : result.findings)
        texts.push_back(finding_text(f));
    // The mark "(typed)" follows B alone, since A's code was read. The code typed for the unknown
    // folder appears in neither text as a duplicate.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Code in several folders: 'SN-1' in A, B (typed)",
                         "Review entry for a folder that is not in the plan: Gone"}));
    EXPECT_EQ(finding_kind_name(FindingKind::ReviewOutsidePlan), "review-outside-plan");
}

TEST(ReviewApplied, entryOutsideThePlanIsPlacedInTheRoomItsPathStartsIn) {
    std::vector<CheckFolder> folders = {desk("Open Office/P1A", {"SN-1"})};
    SiteReview review;
    ASSERT_TRUE(review.add_typed("Open Office/P9Z", "SN-9"));
    ASSERT_TRUE(review.add_typed("Elsewhere/D1", "SN-8"));
    // The room is taken from the start of the path. "Open Office/P9Z" begins with the room of a
    // known folder, while "Elsewhere/D1" matches none and gets an empty room. The finding carries
    // the typed codes along, so they can still be shown although no folder holds them.
    const std::vector<Finding> findings = apply_site_review(folders, review);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].room, "Open Office");
    EXPECT_EQ(findings[0].codes, (std::vector<std::string>{"SN-9"}));
    EXPECT_EQ(findings[1].room, "");
    ASSERT_EQ(folders[0].codes.size(), 1u) << "no typed code lands in a planned folder";
}

} // namespace
} // namespace plotwell
