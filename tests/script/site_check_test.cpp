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
    CheckFolder f{"Open Office", folder, DESK_KIND, folder, std::move(photos), {}};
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
         {{FindingKind::DuplicatePhoto, "A", "same", {"A", "B"}}}},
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
          {FindingKind::DuplicatePhoto, "C", "d2", {"C", "D"}},
          {FindingKind::UnreadablePhoto, "B", "b.jpg", {}},
          {FindingKind::DeskWithoutPhoto, "A", "", {}},
          {FindingKind::DeskWithoutPhoto, "E", "", {}},
          {FindingKind::DeskWithoutCode, "B", "", {}},
          {FindingKind::EquipmentWithoutPhoto, "P", "", {}}}},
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
    const SiteCheckResult result = check_site(
        {desk("A", {photo("a.jpg")}, {"1", "2"}), desk("B", {photo("b.jpg")}), desk("C"),
         equipment("P", {photo("p.jpg")}, {"1"})});
    EXPECT_EQ(result.desks, 3u);
    EXPECT_EQ(result.desks_documented, 1u);
    EXPECT_EQ(result.codes, 3u);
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
