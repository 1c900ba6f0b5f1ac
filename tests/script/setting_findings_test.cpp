// Values of the configuration that a run cannot read are named, with what
// followed from each; a site with no room switched on says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/setting_findings.h"

namespace plotwell {
namespace {

struct SettingCase {
    std::string name;
    Json values;                       // merged into an available Helpdesk section
    std::vector<std::string> expected; // finding texts, in order
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

Json helpdesk(const Json& values) {
    Json section = Json::object();
    section["room_available"] = true;
    section["folder_name"] = "Helpdesk";
    for (const auto& [key, value] : values.items())
        section[key] = value;
    return section;
}

std::vector<std::string> texts(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings)
        out.push_back(finding_text(f));
    return out;
}

class SettingFindings : public testing::TestWithParam<SettingCase> {};

TEST_P(SettingFindings, nameEachUnreadValueAndWhatFollowed) {
    Json config = Json::object();
    config["helpdesk"] = helpdesk(GetParam().values);
    const std::vector<Finding> findings = setting_findings(config);
    EXPECT_EQ(texts(findings), GetParam().expected);
    for (const Finding& f : findings) {
        EXPECT_EQ(f.kind, FindingKind::UnreadSetting);
        EXPECT_EQ(f.room, "Helpdesk");
        EXPECT_FALSE(f.subject.empty());
    }
}

const char* const kNoPods = ": no pod desks made for Helpdesk";

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingFindings,
    testing::Values(
        SettingCase{"readableValuesGiveNothing",
                    {{"desk_count", " 1_0 "},
                     {"number_of_phones", 2},
                     {"desks_start_locator", "A.01"},
                     {"desks_end_locator", "A.03"},
                     {"max_pod_desk_size", "4"},
                     {"variable_pod_sizes", true},
                     {"pod_counts", "{'02': 6}"}},
                    {}},
        SettingCase{"deskCountInWords",
                    {{"desk_count", "eight"}},
                    {"Setting not read: desk_count 'eight' does not read as a number: no desks "
                     "made for Helpdesk"}},
        SettingCase{"equipmentCountInWords",
                    {{"number_of_phones", "two"}},
                    {"Setting not read: number_of_phones 'two' does not read as a number: no "
                     "Phone folders made for Helpdesk"}},
        SettingCase{"podSizeInWords",
                    {{"desks_start_locator", "A1"},
                     {"desks_end_locator", "A2"},
                     {"max_pod_desk_size", "big"}},
                    {"Setting not read: max_pod_desk_size 'big' does not read as a number: each "
                     "pod of Helpdesk takes 8 desks"}},
        SettingCase{"startLocatorWithoutNumber",
                    {{"desks_start_locator", "Lobby"},
                     {"desks_end_locator", "A2"},
                     {"max_pod_desk_size", 4}},
                    {std::string("Setting not read: desks_start_locator 'Lobby' does not end in "
                                 "a pod number") +
                     kNoPods}},
        SettingCase{
            "endLocatorEmpty",
            {{"desks_start_locator", "A1"}, {"desks_end_locator", " "}, {"max_pod_desk_size", 4}},
            {std::string("Setting not read: desks_end_locator is empty") + kNoPods}},
        SettingCase{
            "reversedPodRange",
            {{"desks_start_locator", "A.9"},
             {"desks_end_locator", "A.1"},
             {"max_pod_desk_size", 4}},
            {std::string("Setting not read: pod range 'A.9' to 'A.1' runs backwards") + kNoPods}},
        SettingCase{"endLocatorWithAnotherPrefix",
                    {{"desks_start_locator", "A.1"},
                     {"desks_end_locator", "B.9"},
                     {"max_pod_desk_size", 4}},
                    {std::string("Setting not read: desks_end_locator 'B.9' has another prefix "
                                 "than desks_start_locator 'A.1'") +
                     kNoPods}},
        SettingCase{"podNumberTooLong",
                    {{"desks_start_locator", "A1"},
                     {"desks_end_locator", "A99999999999999999999"},
                     {"max_pod_desk_size", 4}},
                    {std::string("Setting not read: pod range 'A1' to 'A99999999999999999999' "
                                 "has a pod number too long to read") +
                     kNoPods}},
        SettingCase{"podCountsEntryInWords",
                    {{"desks_start_locator", "A41"},
                     {"desks_end_locator", "A42"},
                     {"variable_pod_sizes", true},
                     {"pod_counts", {{"41", "six"}, {"42", 3}}}},
                    {"Setting not read: pod_counts '41': 'six' does not read as a number: pod 41 "
                     "of Helpdesk takes the size of max_pod_desk_size"}},
        SettingCase{"podCountsThatIsNoMap",
                    {{"desks_start_locator", "A41"},
                     {"desks_end_locator", "A42"},
                     {"variable_pod_sizes", true},
                     {"pod_counts", "41 is 6"}},
                    {"Setting not read: pod_counts '41 is 6' does not read as pod sizes: each pod "
                     "of Helpdesk takes the size of max_pod_desk_size"}},
        SettingCase{
            "everyUnreadValueOnce",
            {{"desk_count", "eight"},
             {"number_of_laptops", "1.5.2"},
             {"desks_start_locator", "A.9"},
             {"desks_end_locator", "A.1"},
             {"max_pod_desk_size", 4}},
            {std::string("Setting not read: pod range 'A.9' to 'A.1' runs backwards") + kNoPods,
             "Setting not read: desk_count 'eight' does not read as a number: no desks "
             "made for Helpdesk",
             "Setting not read: number_of_laptops '1.5.2' does not read as a number: no "
             "Laptop folders made for Helpdesk"}}),
    [](const testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST(NoRoomSwitchedOn, isOneFindingWhenNoSectionTakesPart) {
    Json off = Json::object();
    off["helpdesk"] = helpdesk({{"desk_count", "eight"}});
    off["helpdesk"]["room_available"] = false;
    off["lobby"] = helpdesk({});
    off["lobby"]["folder_name"] = ""; // available but without a folder
    for (const Json& config : {Json::object(), off}) {
        const std::vector<Finding> findings = setting_findings(config);
        ASSERT_EQ(findings.size(), 1u) << config.dump();
        EXPECT_EQ(findings[0].kind, FindingKind::NoRoomSwitchedOn);
        EXPECT_EQ(finding_text(findings[0]), "No room is switched on");
    }
    Json on = off;
    on["helpdesk"]["room_available"] = true;
    EXPECT_EQ(texts(setting_findings(on)),
              std::vector<std::string>{"Setting not read: desk_count 'eight' does not read as a "
                                       "number: no desks made for Helpdesk"});
}

} // namespace
} // namespace plotwell
