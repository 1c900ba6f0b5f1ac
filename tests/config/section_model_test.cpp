// The editor's configuration in memory: load checks, sections on show,
// add/delete/rename with refusals, and the conversions of a harvest.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/section_model.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

using test::TempDir;
using test::write_bytes;

// Open_office comes first and is available, lobby second and is not. The rename cases rely on this
// order to tell a key that kept its place from one that moved.
Json two_sections() {
    return Json::parse(R"({"open_office": {"room_available": true, "folder_name": "Open Office"},
                           "lobby": {"room_available": false, "folder_name": "Lobby"}})");
}

std::vector<std::string> keys_of(const SectionModel& model) {
    return model.keys();
}

// --- Loading -------------------------------------------------------------

struct LoadCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold only
    // letters, digits or underscores.
    const char* name;
    const char* bytes; // nullptr: no file
    LoadFailure failure;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside LoadCase. Without
// it, a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionModelLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SectionModelLoad, TellsWhyLoadingFailed) {
    TempDir dir;
    const auto path = dir / "config.json";
    // For the NoFile case the folder exists and only the file is missing.
    if (GetParam().bytes)
        write_bytes(path, GetParam().bytes);
    SectionModel model;
    // The model is filled first, so that finding it empty later proves the failed load cleared it.
    ASSERT_TRUE(model.assign(two_sections()));
    const LoadResult result = model.load(path);
    EXPECT_EQ(result.failure, GetParam().failure) << result.error;
    // A failure must also carry a message; the failure code alone is not enough.
    if (!result) {
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(model.empty()) << "a failed load leaves nothing of the model before it";
    }
}

// The failures differ by how far reading gets: no file, text that breaks off after a key, or a
// document of the wrong shape. A byte that is not UTF-8 counts as Unusable, not as NotJson. One
// bad section spoils the whole load: "a" is fine, but "b" is a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionModelLoad,
    ::testing::Values(LoadCase{"ObjectOfObjects", R"({"a": {"folder_name": "A"}, "b": {}})",
                               LoadFailure::None},
                      LoadCase{"EmptyObject", "{}", LoadFailure::None},
                      LoadCase{"NoFile", nullptr, LoadFailure::Absent},
                      LoadCase{"NotJson", "{\"a\": ", LoadFailure::NotJson},
                      LoadCase{"TopLevelArray", "[{}]", LoadFailure::Unusable},
                      LoadCase{"SectionNotObject", R"({"a": {}, "b": 3})", LoadFailure::Unusable},
                      LoadCase{"NotUtf8", "{\"a\": {\"n\": \"\xff\"}}", LoadFailure::Unusable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SectionModel, LoadKeepsSectionOrderAndSaveWritesItBack) {
    TempDir dir;
    const auto path = dir / "config.json";
    // The keys stand in reverse alphabetical order, so a container that sorts them would fail the
    // check below.
    write_bytes(path, R"({"zeta": {"folder_name": "Z"}, "alpha": {"folder_name": "A"}})");
    SectionModel model;
    ASSERT_TRUE(model.load(path));
    EXPECT_EQ(keys_of(model), (std::vector<std::string>{"zeta", "alpha"}));
    // Loading puts no section on show; that takes a separate call to show.
    EXPECT_FALSE(model.current());
    // The model is changed before saving, so a save that wrote nothing would be noticed on
    // reloading.
    model.delete_section("zeta");
    ASSERT_TRUE(model.save(path).ok());
    // A second model has no memory of the first, so its data can only come from the file.
    SectionModel again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.data(), model.data());
}

// --- Sections ------------------------------------------------------------

TEST(SectionModel, AddSectionTakesTheFirstFreeKey) {
    SectionModel model;
    // Key 2 is taken and key 1 is free, which leaves a gap to fill.
    ASSERT_TRUE(model.assign(Json::parse(R"({"new_section": {}, "new_section_2": {}})")));
    // The plain new_section is taken, so the number 1 is tried and is free. The next call finds 1
    // and 2 taken and ends at 3.
    EXPECT_EQ(model.add_section(), "new_section_1");
    EXPECT_EQ(model.add_section(), "new_section_3");
    // The number goes into the key only; the folder name carries none.
    EXPECT_EQ(model.data()["new_section_1"].dump(),
              R"({"room_available":false,"folder_name":"New Section"})");
    EXPECT_EQ(keys_of(model).back(), "new_section_3");
}

TEST(SectionModel, DeletingTheSectionOnShowLeavesNothingOnShow) {
    SectionModel model;
    ASSERT_TRUE(model.assign(two_sections()));
    model.show("lobby");
    // Deleting another section must not disturb the one on show.
    EXPECT_TRUE(model.delete_section("open_office"));
    EXPECT_EQ(model.current(), "lobby");
    EXPECT_TRUE(model.delete_section("lobby"));
    EXPECT_FALSE(model.current());
    EXPECT_TRUE(model.empty());
    // A key that is already gone gives false, not an error.
    EXPECT_FALSE(model.delete_section("lobby"));
}

TEST(SectionModel, AssignRefusesWhatIsNotAnObjectOfObjects) {
    SectionModel model;
    ASSERT_TRUE(model.assign(two_sections()));
    // Here a section is an array; in the next line the whole document is one.
    EXPECT_FALSE(model.assign(Json::parse(R"({"a": []})")));
    EXPECT_FALSE(model.assign(Json::array()));
    // A refused assign keeps the earlier sections, unlike a failed load, which empties the model.
    EXPECT_EQ(keys_of(model), (std::vector<std::string>{"open_office", "lobby"}));
}

// --- Rename --------------------------------------------------------------

struct RenameCase {
    const char* name;
    // The name as entered, with its blanks and capitals; the model derives the key from it.
    const char* typed;
    RenameOutcome outcome;
    // Holds the complete order, so it also shows whether the section moved.
    std::vector<std::string> keys_after;
    const char* refusal;
};

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionModelRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(SectionModelRename, StoresUnderTheRightKey) {
    const RenameCase& c = GetParam();
    SectionModel model;
    ASSERT_TRUE(model.assign(two_sections()));
    model.show("open_office");
    const Json attrs = Json::parse(R"({"room_available": true, "folder_name": "Typed"})");
    // Asked before storing, the check has to foresee the outcome of store without changing the
    // model itself.
    EXPECT_EQ(model.check_rename("open_office", c.typed), c.outcome);
    std::string key_after;
    // Hands back the key the attributes ended up under: the new one after a rename, the old one
    // after a refusal.
    EXPECT_EQ(model.store("open_office", c.typed, attrs, &key_after), c.outcome);
    EXPECT_EQ(keys_of(model), c.keys_after);
    // The section on show follows its rename, so the editor does not point at a key that is gone.
    EXPECT_EQ(model.current(), key_after);
    EXPECT_EQ(model.data()[key_after], attrs)
        << "the harvest is stored also when the rename is refused";
    // The key is passed in all four cases, but only the text for KeyTaken mentions it.
    EXPECT_EQ(rename_refusal_text(c.outcome, "lobby"), c.refusal);
}

// A renamed section is appended: open_office goes away and big_office lands behind lobby. The key
// decides, not the spelling, so "Open Office" is no change and "LOBBY" collides with lobby.
INSTANTIATE_TEST_SUITE_P(Cases, SectionModelRename,
                         ::testing::Values(RenameCase{"SameKeyKeepsPlace",
                                                      "Open Office",
                                                      RenameOutcome::Unchanged,
                                                      {"open_office", "lobby"},
                                                      ""},
                                           RenameCase{"NewKeyMovesToEnd",
                                                      " Big Office ",
                                                      RenameOutcome::Renamed,
                                                      {"lobby", "big_office"},
                                                      ""},
                                           RenameCase{"BlankNameRefused",
                                                      "   ",
                                                      RenameOutcome::EmptyName,
                                                      {"open_office", "lobby"},
                                                      "The section name cannot be empty."},
                                           RenameCase{"TakenKeyRefused",
                                                      "LOBBY",
                                                      RenameOutcome::KeyTaken,
                                                      {"open_office", "lobby"},
                                                      "A section named 'lobby' already exists."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SectionModel, RenamingASectionNotOnShowLeavesTheOneOnShow) {
    SectionModel model;
    ASSERT_TRUE(model.assign(two_sections()));
    model.show("lobby");
    // The last argument of store may be left out when the resulting key is not needed. The name
    // "Hall" gives the key hall.
    model.store("open_office", "Hall", Json::object());
    EXPECT_EQ(model.current(), "lobby");
    EXPECT_TRUE(model.contains("hall"));
}

// --- Availability and attributes ----------------------------------------

struct FlagCase {
    const char* name;
    // JSON text of one section, parsed inside the test.
    const char* section;
    bool available;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionAvailable : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SectionAvailable, ReadsTheFlagLikeTheListAndToggle) {
    EXPECT_EQ(section_available(Json::parse(GetParam().section)), GetParam().available);
}

// The flag goes by truth, not by wording, so the text "no" counts as available. A missing flag or
// a value that is not an object reads as false and does not throw.
INSTANTIATE_TEST_SUITE_P(Cases, SectionAvailable,
                         ::testing::Values(FlagCase{"True", R"({"room_available": true})", true},
                                           FlagCase{"TextNo", R"({"room_available": "no"})", true},
                                           FlagCase{"EmptyText", R"({"room_available": ""})",
                                                    false},
                                           FlagCase{"Zero", R"({"room_available": 0})", false},
                                           FlagCase{"One", R"({"room_available": 1})", true},
                                           FlagCase{"Absent", R"({"folder_name": "A"})", false},
                                           FlagCase{"NotAnObject", R"([true])", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SectionModel, SetAvailableKeepsTheEntryInPlace) {
    SectionModel model;
    ASSERT_TRUE(model.assign(Json::parse(R"({"a": {"folder_name": "A", "room_available": 0}})")));
    model.set_available("a", true);
    // The number 0 turns into a real boolean, and the flag stays behind folder_name, whereas
    // harvest_section writes it first.
    EXPECT_EQ(model.data()["a"].dump(), R"({"folder_name":"A","room_available":true})");
    EXPECT_TRUE(model.available("a"));
    // An unknown key is ignored; it must not create a section as a side effect.
    model.set_available("missing", true);
    EXPECT_FALSE(model.contains("missing"));
}

TEST(SectionModel, AddAttributesAddsOnlyWhatIsMissing) {
    SectionModel model;
    ASSERT_TRUE(model.assign(Json::parse(R"({"a": {"folder_name": "A", "desk_count": 4}})")));
    // The result counts additions only: desk_count exists and keeps its 4, so two of the three
    // names are added.
    EXPECT_EQ(model.add_attributes("a", {"desk_count", "number_of_phones", "badge_supplies"}), 2);
    EXPECT_EQ(model.data()["a"]["desk_count"], 4);
    // Only presence is checked, so this test does not fix the starting value of a new attribute.
    EXPECT_TRUE(model.data()["a"].contains("number_of_phones"));
    EXPECT_EQ(model.add_attributes("missing", {"desk_count"}), 0);
    EXPECT_TRUE(model.delete_attribute("a", "desk_count"));
    EXPECT_FALSE(model.delete_attribute("a", "desk_count"));
}

// --- Harvest conversions -------------------------------------------------

struct ConversionCase {
    const char* name;
    FieldKind kind;
    const char* text;
    // The kind of this value matters as well as its content, as the test compares both.
    Json stored;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FieldConversion, TextBecomesTheStoredValue) {
    const ConversionCase& c = GetParam();
    // The prefix is passed for all kinds, but only locators use it.
    const Json value = value_from_text(c.kind, c.text, "ABC");
    EXPECT_EQ(value, c.stored);
    // The JSON library treats 8 and 8.0 as equal, so the comparison above would miss a real stored
    // as an integer.
    EXPECT_EQ(value.type(), c.stored.type());
}

// Input that does not fit its kind is kept as typed, so "twelve" is not lost. Integers drop blanks
// and sign, turning " +12 " into 12, while a plain text keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldConversion,
    ::testing::Values(
        ConversionCase{"LocatorGetsPrefix", FieldKind::Locator, "01.B.09", "ABC.01.B.09"},
        ConversionCase{"EmptyLocatorStaysEmpty", FieldKind::Locator, "", ""},
        ConversionCase{"IntegerWithBlanksAndSign", FieldKind::Integer, " +12 ", 12},
        ConversionCase{"IntegerWordStaysText", FieldKind::Integer, "twelve", "twelve"},
        ConversionCase{"RealReadsBack", FieldKind::Real, "2.5", 2.5},
        ConversionCase{"RealWholeStaysReal", FieldKind::Real, "8", 8.0},
        ConversionCase{"RealWordStaysText", FieldKind::Real, "x", "x"},
        ConversionCase{"TextUnchanged", FieldKind::Text, " 12 ", " 12 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HarvestSection, AvailableFirstThenFieldsInOrder) {
    // The kind decides which member counts: flags use the fourth, pod counts the fifth, and the
    // others the text.
    std::vector<HarvestedField> fields;
    // This field says false, yet the result says true: the argument of harvest_section wins, and
    // the key is written once.
    fields.push_back({"room_available", FieldKind::Flag, "", false, {}});
    fields.push_back({"folder_name", FieldKind::Text, "Hall", false, {}});
    fields.push_back({"room_locator", FieldKind::Locator, "01.A", false, {}});
    fields.push_back({"variable_pod_sizes", FieldKind::Flag, "", true, {}});
    fields.push_back(
        {"pod_counts", FieldKind::PodCounts, "", false, Json::parse(R"({"41": "6"})")});
    fields.push_back({"desk_count", FieldKind::Integer, "7", false, {}});
    EXPECT_EQ(harvest_section(fields, true, "ABC").dump(),
              R"({"room_available":true,"folder_name":"Hall","room_locator":"ABC.01.A",)"
              R"("variable_pod_sizes":true,"pod_counts":{"41":"6"},"desk_count":7})");
}

TEST(KeepUnshownKeys, StoredKeysNoFieldShowedFollowTheHarvest) {
    // Two of these keys, max_pod_desk_size and pod_counts, have no field in the first half of the
    // test.
    const Json stored = Json::parse(R"({"room_available": true, "folder_name": "Old",
        "max_pod_desk_size": 6, "pod_counts": {"41": "5"}, "desk_count": 2})");
    Json harvested = Json::parse(R"({"room_available": false, "folder_name": "New"})");
    // desk_count had a row that is gone (deleted): shown, so not brought back.
    keep_unshown_keys(harvested, stored, {"room_available", "folder_name", "desk_count"});
    // Harvested values win over stored ones, and the unshown keys are appended in their stored
    // order.
    EXPECT_EQ(harvested.dump(), R"({"room_available":false,"folder_name":"New",)"
                                R"("max_pod_desk_size":6,"pod_counts":{"41":"5"}})");

    // Shown keys the harvest left out stay out (the pod size editor with its
    // toggle off writes no pod_counts).
    Json with_editor = Json::parse(R"({"room_available": true, "max_pod_desk_size": 7})");
    // The list of shown keys decides, not the content of the harvest. All five stored keys are
    // listed here, so nothing is brought back, not even the missing folder_name.
    keep_unshown_keys(
        with_editor, stored,
        {"room_available", "folder_name", "desk_count", "max_pod_desk_size", "pod_counts"});
    EXPECT_EQ(with_editor.dump(), R"({"room_available":true,"max_pod_desk_size":7})");
}

// A boolean is a flag whatever its key. After that the key name goes before the value's type, so a
// 5 under room_locator is a locator and not an integer.
TEST(KindForValue, LocatorKeysAreLocatorsUnlessFlags) {
    EXPECT_EQ(kind_for_value("room_locator", "x"), FieldKind::Locator);
    EXPECT_EQ(kind_for_value("room_locator", 5), FieldKind::Locator);
    EXPECT_EQ(kind_for_value("room_locator", true), FieldKind::Flag);
    EXPECT_EQ(kind_for_value("desk_count", 5), FieldKind::Integer);
    EXPECT_EQ(kind_for_value("desk_count", 5.0), FieldKind::Real);
    EXPECT_EQ(kind_for_value("desk_count", nullptr), FieldKind::Text);
}

} // namespace
} // namespace plotwell
