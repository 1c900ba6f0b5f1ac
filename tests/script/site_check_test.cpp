// The site check over plain folder records: which findings, in which order,
// and the counts of the summary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/site_check.h"

namespace plotwell {
namespace {

CheckFolder desk(const std::string& folder, std::vector<CheckPhoto> photos = {},
                 std::vector<std::string> codes = {}) {
    CheckFolder f{"Open Office", folder, kDeskKind, folder, std::move(photos), {}};
    for (std::string& c : codes)
        f.codes.push_back({std::move(c), "CODE-128", f.photos.empty() ? "" : f.photos[0].name});
    return f;
}

CheckFolder equipment(const std::string& folder, std::vector<CheckPhoto> photos = {},
                      std::vector<std::string> codes = {}) {
    CheckFolder f = desk(folder, std::move(photos), std::move(codes));
    f.kind = "printer";
    f.locator.clear();
    return f;
}

// A folder the plan does not have, holding photos.
CheckFolder outside(const std::string& folder, std::vector<CheckPhoto> photos,
                    std::vector<std::string> codes = {}) {
    CheckFolder f = desk(folder, std::move(photos), std::move(codes));
    f.kind = kOutsidePlanKind;
    f.locator.clear();
    return f;
}

CheckPhoto photo(const std::string& name, const std::string& digest = "",
                 const std::string& error = "") {
    return {name, digest, error};
}

struct Expected {
    FindingKind kind;
    std::string folder;
    std::string subject;
    std::vector<std::string> folders;
};

struct CheckCase {
    std::string name;
    std::vector<CheckFolder> folders;
    std::vector<Expected> findings; // in order
};

std::vector<CheckCase> cases() {
    return {
        {"documentedDesksGiveNoFinding",
         {desk("A", {photo("a.jpg", "d1")}, {"SN-1"}), equipment("P", {photo("p.jpg", "d2")})},
         {}},
        {"deskWithoutPhoto", {desk("A")}, {{FindingKind::DeskWithoutPhoto, "A", "", {}}}},
        {"deskWithPhotosButNoCode",
         {desk("A", {photo("a.jpg", "d1")})},
         {{FindingKind::DeskWithoutCode, "A", "", {}}}},
        {"equipmentWithoutPhoto",
         {equipment("P")},
         {{FindingKind::EquipmentWithoutPhoto, "P", "", {}}}},
        {"equipmentWithPhotoButNoCodeIsFine", {equipment("P", {photo("p.jpg", "d1")})}, {}},
        {"codeInTwoFoldersNamesBoth",
         {desk("A", {photo("a.jpg", "d1")}, {"SN-1"}), desk("B", {photo("b.jpg", "d2")}, {"SN-2"}),
          equipment("P", {photo("p.jpg", "d3")}, {"SN-1"})},
         {{FindingKind::DuplicateCode, "A", "SN-1", {"A", "P"}}}},
        {"samePhotoContentInTwoFolders",
         {desk("A", {photo("a.jpg", "same")}, {"SN-1"}),
          desk("B", {photo("b.jpg", "same")}, {"SN-2"})},
         {{FindingKind::DuplicatePhoto, "A", "a.jpg", {"A", "B"}}}},
        {"samePhotoTwiceInOneFolderIsNoFinding",
         {desk("A", {photo("a - 1.jpg", "same"), photo("a - 2.jpg", "same")}, {"SN-1"})},
         {}},
        {"unknownDigestsAreNeverEqual",
         {desk("A", {photo("a.jpg")}, {"SN-1"}), desk("B", {photo("b.jpg")}, {"SN-2"})},
         {}},
        {"unreadablePhotoWithItsReason",
         {desk("A", {photo("a.jpg", "d1", "Premature end of JPEG file"), photo("b.jpg", "d2")},
               {"SN-1"})},
         {{FindingKind::UnreadablePhoto, "A", "a.jpg", {}}}},
        {"worstKindFirstThenSiteOrder",
         {desk("A"), desk("B", {photo("b.jpg", "d1", "bad")}), equipment("P"),
          desk("C", {photo("c.jpg", "d2")}, {"X"}), desk("D", {photo("d.jpg", "d2")}, {"X"}),
          desk("E")},
         {{FindingKind::DuplicateCode, "C", "X", {"C", "D"}},
          {FindingKind::DuplicatePhoto, "C", "c.jpg", {"C", "D"}},
          {FindingKind::UnreadablePhoto, "B", "b.jpg", {}},
          {FindingKind::DeskWithoutPhoto, "A", "", {}},
          {FindingKind::DeskWithoutPhoto, "E", "", {}},
          {FindingKind::DeskWithoutCode, "B", "", {}},
          {FindingKind::EquipmentWithoutPhoto, "P", "", {}}}},
        {"photoInAStaleDeskFolderIsOutsideThePlan",
         {desk("A", {photo("a.jpg", "d1")}, {"SN-1"}),
          outside("H", {photo("h.jpg", "d2")}, {"SN-8"})},
         {{FindingKind::PhotoOutsidePlan, "H", "h.jpg", {}}}},
        {"eachPhotoOutsideThePlanIsOneFinding",
         {outside("Open Office", {photo("x.jpg", "d1"), photo("y.png", "d2")})},
         {{FindingKind::PhotoOutsidePlan, "Open Office", "x.jpg", {}},
          {FindingKind::PhotoOutsidePlan, "Open Office", "y.png", {}}}},
        {"codeOfAPhotoOutsideThePlanAlsoInADeskIsADuplicate",
         {desk("A", {photo("a.jpg", "d1")}, {"SN-1"}),
          outside("A/old", {photo("o.jpg", "d1")}, {"SN-1"})},
         {{FindingKind::DuplicateCode, "A", "SN-1", {"A", "A/old"}},
          {FindingKind::DuplicatePhoto, "A", "a.jpg", {"A", "A/old"}},
          {FindingKind::PhotoOutsidePlan, "A/old", "o.jpg", {}}}},
        {"emptySite", {}, {}},
    };
}

// Cases print by name.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class SiteCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(SiteCheck, findsExactlyTheExpectedFindings) {
    const SiteCheckResult result = check_site(GetParam().folders);
    const std::vector<Expected>& expected = GetParam().findings;
    ASSERT_EQ(result.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& f = result.findings[i];
        SCOPED_TRACE(finding_text(f));
        EXPECT_EQ(f.kind, expected[i].kind);
        EXPECT_EQ(f.folder, expected[i].folder);
        EXPECT_EQ(f.subject, expected[i].subject);
        EXPECT_EQ(f.folders, expected[i].folders);
        EXPECT_EQ(f.room, "Open Office");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteCheck, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return info.param.name;
                         });

TEST(SiteCheckCounts, desksDocumentedAreDesksWithACodeAndCodesCountEveryFolder) {
    const SiteCheckResult result =
        check_site({desk("A", {photo("a.jpg")}, {"1", "2"}), desk("B", {photo("b.jpg")}), desk("C"),
                    equipment("P", {photo("p.jpg")}, {"1"})});
    EXPECT_EQ(result.desks, 3u);
    EXPECT_EQ(result.desks_documented, 1u);
    EXPECT_EQ(result.codes, 3u);
}

TEST(SiteCheckCounts, codesOutsideThePlanCountButMakeNoDeskOrEquipment) {
    const SiteCheckResult result =
        check_site({desk("A", {photo("a.jpg")}, {"1"}), outside("H", {photo("h.jpg")}, {"2"})});
    EXPECT_EQ(result.desks, 1u);
    EXPECT_EQ(result.codes, 2u);
}

TEST(SiteCheckText, photosAreNamedByFileNameNeverByDigest) {
    CheckFolder stale = outside("Open Office/H", {photo("h.jpg", "0123abcd")});
    stale.photos[0].codes = {"SN-8", "SN-9"};
    const SiteCheckResult result =
        check_site({desk("Open Office/A", {photo("a.jpg", "0123abcd")}, {"SN-1"}), stale});
    std::vector<std::string> texts;
    for (const Finding& f : result.findings)
        texts.push_back(finding_text(f));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Same photo in several folders: Open Office/A/a.jpg, Open Office/H/h.jpg",
                         "Photo outside the plan: Open Office/H/h.jpg: 'SN-8', 'SN-9'"}));
}

TEST(SiteCheckText, findingLinesNameFolderAndReason) {
    const SiteCheckResult result =
        check_site({desk("Open Office/A", {photo("a.jpg", "", "Premature end of JPEG file")})});
    ASSERT_FALSE(result.findings.empty());
    EXPECT_EQ(finding_text(result.findings[0]),
              "Photo could not be read: Open Office/A/a.jpg: Premature end of JPEG file");
    EXPECT_EQ(finding_kind_name(result.findings[0].kind), "unreadable-photo");
}

} // namespace
} // namespace plotwell
