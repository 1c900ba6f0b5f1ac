// site_review.json: its form read and written back, the edits the review
// view makes, and the file on disk (absent, a link, not parsing).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "script/site_review.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// A file in the form the program writes, so that writing it back must give
// the same bytes.
struct FormCase {
    // Becomes the test name once case_name has made it fit, so it may hold spaces.
    std::string what;
    std::string text;
    std::vector<std::string> typed;      // of folder "Room/D1"
    std::optional<std::string> no_label; // of folder "Room/D1"
    std::vector<std::string> rejected;   // of folder "Room/D1"
    std::string other;                   // the entry's unknown members, as JSON
};

class ReviewForm : public testing::TestWithParam<FormCase> {};

// Reading is checked member by member and writing by the whole text. A misread member that is
// written back the same way would pass the second check alone.
TEST_P(ReviewForm, readsEachMemberAndWritesTheSameBytes) {
    const FormCase& c = GetParam();
    auto review = SiteReview::from_json(c.text);
    ASSERT_TRUE(review.ok()) << review.error();
    // Returns a pointer into the review, null when the folder has no entry, so it is checked
    // before use.
    const FolderReview* entry = review->find("Room/D1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->typed, c.typed);
    EXPECT_EQ(entry->no_label, c.no_label);
    EXPECT_EQ(entry->rejected, c.rejected);
    // dump() gives JSON on one line. Without unknown members the result is "{}", an empty object
    // and not null.
    EXPECT_EQ(entry->other.dump(), c.other);
    // Byte for byte: indents of four spaces, one line per list item, a line feed at the end, and
    // letters beyond ASCII written as they are and not as escapes.
    EXPECT_EQ(review->to_json(), c.text);
}

// The raw strings hold the expected bytes, so their line breaks and indentation are data.
// Reindenting them along with the code around them would break the comparison.
INSTANTIATE_TEST_SUITE_P(
    SiteReview, ReviewForm,
    testing::Values(FormCase{"typed alone",
                             R"({
    "version": 1,
    "folders": {
        "Room/D1": {
            "typed": [
                "SN-1",
                "SN-2"
            ]
        }
    }
}
)",
                             {"SN-1", "SN-2"},
                             std::nullopt,
                             {},
                             "{}"},
                    FormCase{"no label alone",
                             R"({
    "version": 1,
    "folders": {
        "Room/D1": {
            "no_label": "desk has no asset label"
        }
    }
}
)",
                             {},
                             "desk has no asset label",
                             {},
                             "{}"},
                    FormCase{"rejected alone",
                             R"({
    "version": 1,
    "folders": {
        "Room/D1": {
            "rejected": [
                "9074932437075"
            ]
        }
    }
}
)",
                             {},
                             std::nullopt,
                             {"9074932437075"},
                             "{}"},
                    FormCase{"all together with text beyond ascii",
                             R"({
    "version": 1,
    "folders": {
        "Room/D1": {
            "typed": [
                "SN-Ü1"
            ],
            "no_label": "étiquette arrachée",
            "rejected": [
                "X"
            ]
        }
    }
}
)",
                             {"SN-Ü1"},
                             "étiquette arrachée",
                             {"X"},
                             "{}"},
                    // Members another tool wrote stay where they were: in the entry after
                    // the known ones, and at the top after "folders".
                    FormCase{"unknown members kept",
                             R"({
    "version": 1,
    "folders": {
        "Room/D1": {
            "typed": [
                "SN-1"
            ],
            "checked_by": "A. N. Other",
            "when": {
                "day": 3
            }
        }
    },
    "tool": "inventory-sync"
}
)",
                             {"SN-1"},
                             std::nullopt,
                             {},
                             R"({"checked_by":"A. N. Other","when":{"day":3}})"}),
    [](const testing::TestParamInfo<FormCase>& info) { return test::case_name(info.param.what); });

// Input on two lines with its members out of order comes out in the fixed form: version and
// folders first, and in an entry typed, no_label, rejected. Unknown members follow the known ones,
// so "extra" moves from the front to the end.
TEST(SiteReview, knownMembersAreWrittenInTheirOwnOrderWhateverTheFileOrder) {
    auto review = SiteReview::from_json(R"({"extra": true, "folders": {"A": {"rejected": ["R"],
        "x": 1, "no_label": "gone", "typed": ["T"]}}, "version": 1})");
    ASSERT_TRUE(review.ok()) << review.error();
    EXPECT_EQ(review->to_json(), R"({
    "version": 1,
    "folders": {
        "A": {
            "typed": [
                "T"
            ],
            "no_label": "gone",
            "rejected": [
                "R"
            ],
            "x": 1
        }
    },
    "extra": true
}
)");
}

// A review whose unknown member "deep" brings the nesting, the file's own
// object counted, to `levels`.
std::string nested_review(std::size_t levels) {
    // The outer object is one level, so levels - 1 lists go inside it: 512 gives 511 opening
    // brackets. The argument must be at least 1, because 0 would wrap round to a huge length.
    return R"({"version": 1, "folders": {}, "deep": )" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
}

// The deepest nesting that is still accepted; the list of bad cases holds 513 as the first one
// refused.
TEST(SiteReview, memberNested512LevelsIsKeptAsItWas) {
    auto review = SiteReview::from_json(nested_review(512));
    ASSERT_TRUE(review.ok()) << review.error();
    const std::string text = review->to_json();
    // "folders" is an empty object here, so the brackets counted all come from the deep member.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 511);
}

struct BadCase {
    std::string what;
    std::string text;
    // Just a part of the message, so its wording can change as long as it still names what is
    // wrong.
    std::string error_part;
};

class ReviewNotUnderstood : public testing::TestWithParam<BadCase> {};

TEST_P(ReviewNotUnderstood, givesTheReason) {
    auto review = SiteReview::from_json(GetParam().text);
    // Has to stop the test here, as a successful result has no error text to look at.
    ASSERT_FALSE(review.ok());
    EXPECT_NE(review.error().find(GetParam().error_part), std::string::npos) << review.error();
}

// One wrong member makes the whole file count as not understood: "typed" with "x" and 4 is
// refused, not read as "x" alone. The messages name the member and its folder so that someone can
// find the place in the file. The very deep case makes sure that nesting which could exhaust the
// stack of a recursive parser ends in an error as well.
INSTANTIATE_TEST_SUITE_P(
    SiteReview, ReviewNotUnderstood,
    testing::Values(
        BadCase{"text that does not parse", R"({"version": 1, "folders": {)", "parse error"},
        BadCase{"empty file", "", "parse error"}, BadCase{"list at the top", "[1]", "JSON object"},
        BadCase{"no version", R"({"folders": {}})", "\"version\""},
        BadCase{"version two", R"({"version": 2, "folders": {}})", "version 2"},
        BadCase{"version as text", R"({"version": "1"})", "version \"1\""},
        BadCase{"folders as list", R"({"version": 1, "folders": []})", "\"folders\""},
        BadCase{"entry not an object", R"({"version": 1, "folders": {"A": 3}})", "\"A\""},
        BadCase{"typed holding a number",
                R"({"version": 1, "folders": {"A": {"typed": ["x", 4]}}})", "\"typed\" of \"A\""},
        BadCase{"rejected as one text", R"({"version": 1, "folders": {"A": {"rejected": "x"}}})",
                "\"rejected\" of \"A\""},
        BadCase{"no label as true", R"({"version": 1, "folders": {"A": {"no_label": true}}})",
                "\"no_label\" of \"A\""},
        BadCase{"member nested past 512 levels", nested_review(513), "nesting depth"},
        BadCase{"member nested 200000 deep", nested_review(200000), "nesting depth"}),
    [](const testing::TestParamInfo<BadCase>& info) { return test::case_name(info.param.what); });

// The edits return whether they changed something. A text already there or blank after trimming
// gives false and leaves the review as it was.
TEST(SiteReviewEdits, typedCodesAreTrimmedAndTakenOnce) {
    SiteReview review;
    EXPECT_TRUE(review.add_typed("Room/D1", "  SN-1\t"));
    EXPECT_FALSE(review.add_typed("Room/D1", "SN-1"));
    EXPECT_FALSE(review.add_typed("Room/D1", "   "));
    EXPECT_TRUE(review.add_typed("Room/D1", "SN-2"));
    EXPECT_TRUE(review.add_typed("Room/D2", "SN-1")); // another folder may hold the same text
    ASSERT_NE(review.find("Room/D1"), nullptr);
    EXPECT_EQ(review.find("Room/D1")->typed, (std::vector<std::string>{"SN-1", "SN-2"}));
    // Neither an unknown text in a known folder nor an unknown folder counts as a change.
    EXPECT_FALSE(review.remove_typed("Room/D1", "SN-3"));
    EXPECT_FALSE(review.remove_typed("Room/D9", "SN-1"));
    EXPECT_EQ(review.find("Room/D9"), nullptr); // looking made no entry
    // The text to remove is trimmed in the same way as one to add, so the spaces round it do not
    // prevent the match.
    EXPECT_TRUE(review.remove_typed("Room/D1", " SN-1 "));
    EXPECT_EQ(review.find("Room/D1")->typed, (std::vector<std::string>{"SN-2"}));
}

// Each of the three kinds of content is added to its own folder and taken away again. Undoing the
// last one has to remove the entry, so that the written file does not fill up with empty objects.
TEST(SiteReviewEdits, anEntryLeftEmptyIsDroppedButUnknownMembersKeepIt) {
    SiteReview review;
    ASSERT_TRUE(review.add_typed("A", "T"));
    ASSERT_TRUE(review.set_no_label("B", "no label"));
    ASSERT_TRUE(review.reject("C", "R"));
    EXPECT_TRUE(review.remove_typed("A", "T"));
    EXPECT_TRUE(review.clear_no_label("B"));
    // The entry is gone by now, so a second undo finds nothing and reports no change.
    EXPECT_FALSE(review.clear_no_label("B"));
    EXPECT_TRUE(review.restore("C", "R"));
    EXPECT_FALSE(review.restore("C", "R"));
    EXPECT_TRUE(review.entries().empty());

    // The same edit on an entry that also has a member this program does not know. Dropping the
    // entry would lose the data of another tool, so it stays with just that member.
    auto kept =
        SiteReview::from_json(R"({"version": 1, "folders": {"A": {"typed": ["T"], "note": "n"}}})");
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(kept->remove_typed("A", "T"));
    ASSERT_NE(kept->find("A"), nullptr);
    EXPECT_EQ(kept->find("A")->other.dump(), R"({"note":"n"})");
}

TEST(SiteReviewEdits, noLabelAndRejectedChangeOnlyWhenDifferent) {
    SiteReview review;
    EXPECT_TRUE(review.set_no_label("A", "torn off"));
    EXPECT_FALSE(review.set_no_label("A", "torn off"));
    // A different reason replaces the old one, since a folder holds a single reason.
    EXPECT_TRUE(review.set_no_label("A", "never had one"));
    EXPECT_EQ(review.find("A")->no_label, "never had one");
    EXPECT_TRUE(review.reject("A", "9074932437075"));
    EXPECT_FALSE(review.reject("A", "9074932437075"));
    // An empty text is refused, as it is for typed codes.
    EXPECT_FALSE(review.reject("A", ""));
    EXPECT_EQ(review.find("A")->rejected, (std::vector<std::string>{"9074932437075"}));
    // New entries go at the end, in the order made.
    ASSERT_TRUE(review.add_typed("B", "T"));
    // A took three kinds of edits and still is one entry, so B comes second.
    ASSERT_EQ(review.entries().size(), 2u);
    EXPECT_EQ(review.entries()[1].first, "B");
}

// A site that was never reviewed is the normal case and has a state of its own, apart from a file
// that exists but cannot be read.
TEST(SiteReviewFile, anAbsentFileIsAnEmptyReview) {
    TempDir site;
    const SiteReviewRead read = read_site_review(site.path());
    EXPECT_EQ(read.state, SiteReviewRead::State::Absent);
    EXPECT_TRUE(read.review.entries().empty());
}

TEST(SiteReviewFile, writtenThenReadGivesTheSameReview) {
    TempDir site;
    SiteReview review;
    ASSERT_TRUE(review.add_typed("Open Office/ABC.01.E.41A", "SN-20419-K"));
    ASSERT_TRUE(review.set_no_label("Open Office/ABC.01.E.42A", "desk has no asset label"));
    ASSERT_TRUE(write_site_review(site.path(), review).ok());
    // The file holds exactly what to_json gives, with nothing added before or after.
    EXPECT_EQ(read_bytes(site / kSiteReviewFile), review.to_json());

    const SiteReviewRead read = read_site_review(site.path());
    ASSERT_EQ(read.state, SiteReviewRead::State::Read) << read.error;
    // Comparing the two written forms covers the entries, their order and their texts in one go.
    EXPECT_EQ(read.review.to_json(), review.to_json());
}

TEST(SiteReviewFile, aFileThatDoesNotParseIsUnreadableAndLeftAsItIs) {
    TempDir site;
    // Cut off in the middle of a list, as a partly copied file would be.
    const std::string broken = "{\"version\": 1, \"folders\": {\"A\": {\"typed\": [\"SN-1\"";
    write_bytes(site / kSiteReviewFile, broken);
    const SiteReviewRead read = read_site_review(site.path());
    EXPECT_EQ(read.state, SiteReviewRead::State::Unreadable);
    EXPECT_NE(read.error.find("parse error"), std::string::npos) << read.error;
    // The review is empty just as for an absent file, so a caller has to look at the state.
    // Treating the two alike and writing the empty review back would wipe out what the user had
    // entered.
    EXPECT_TRUE(read.review.entries().empty());
    // Reading must not repair, rename or clear the file, so that it can still be mended by hand.
    EXPECT_EQ(read_bytes(site / kSiteReviewFile), broken);
}

TEST(SiteReviewFile, aLinkAtItsNameIsNotFollowedOnReadNorOnWrite) {
    TempDir site;
    TempDir elsewhere;
    // This content is valid by itself, so the refusal below can only come from the link.
    const std::string outside = R"({"version": 1, "folders": {"A": {"typed": ["X"]}}})";
    write_bytes(elsewhere / "review.json", outside);
    fs::create_symlink(elsewhere / "review.json", site / kSiteReviewFile);

    const SiteReviewRead read = read_site_review(site.path());
    EXPECT_EQ(read.state, SiteReviewRead::State::Unreadable);
    EXPECT_NE(read.error.find("link"), std::string::npos) << read.error;
    EXPECT_TRUE(read.review.entries().empty());

    SiteReview review;
    ASSERT_TRUE(review.add_typed("B", "Y"));
    // Writing puts a regular file in place of the link. It does not write through it, so the file
    // it pointed to, in another folder, keeps its bytes.
    ASSERT_TRUE(write_site_review(site.path(), review).ok());
    EXPECT_FALSE(fs::is_symlink(site / kSiteReviewFile));
    EXPECT_EQ(read_bytes(site / kSiteReviewFile), review.to_json());
    EXPECT_EQ(read_bytes(elsewhere / "review.json"), outside);
}

TEST(SiteReviewFile, aFolderAtItsNameIsUnreadable) {
    TempDir site;
    // A folder takes the place of the file, so something exists at the name but has no content to
    // read. That must not pass as absent.
    site.folder(kSiteReviewFile);
    const SiteReviewRead read = read_site_review(site.path());
    EXPECT_EQ(read.state, SiteReviewRead::State::Unreadable);
    // Checks that there is a reason but not its wording.
    EXPECT_FALSE(read.error.empty());
}

} // namespace
} // namespace plotwell
