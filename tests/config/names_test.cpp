/*
 * Runs tables of UTF-8 strings through the two conversions between stored section keys and the
 * names people see. One direction turns underscores into blanks and title-cases, the other trims,
 * turns blanks into underscores and lowers. The last test chains both, since a section must be
 * found again under the key its name gives.
 */
#include <gtest/gtest.h>

#include "config/readings.h"

namespace plotwell {
namespace {

TEST(Names, displayNameTitleCasesEachRunOfLetters) {
    // A character that is not a letter ends a run, so the n in "2nd" and the s after an apostrophe
    // start new ones and become capitals. Letters later in a run are lowered. Literals are split
    // because a hex escape swallows following hex digits: \x9F followed by e would be read as one
    // escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cmcc_lite", "Cmcc Lite"},
        {"copy_and_print_room", "Copy And Print Room"},
        {"new_section_1", "New Section 1"},
        {"number_of_vms_printers", "Number Of Vms Printers"},
        {"2nd_floor", "2Nd Floor"},
        {"it's_here", "It'S Here"},
        {"_store", " Store"},
        {"x__y", "X  Y"},
        {"", ""},
        {"stra\xC3\x9F"
         "e_\xC3\xBC"
         "ber",
         "Stra\xC3\x9F"
         "e \xC3\x9C"
         "ber"}, // straße_über
        {"\xC3\x89"
         "COLE_x",
         "\xC3\x89"
         "cole X"}, // ÉCOLE_x
        {"\xC3\x9F"
         "a",
         "Ssa"}, // ß at a run start
        {"\xEF\xAC\x81"
         "sh",
         "Fish"}, // ﬁ ligature
        {"\xC7\x85"
         "a",
         "\xC7\x85"
         "a"}, // ǅ is already title case
        {"\xC7\x86"
         "emal",
         "\xC7\x85"
         "emal"}, // ǆ to title ǅ
        // ΣΑΣ_ΟΔΟΣ -> Σας Οδος: a capital sigma ending a word becomes ς
        {"\xCE\xA3\xCE\x91\xCE\xA3_\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         "\xCE\xA3\xCE\xB1\xCF\x82 \xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82"},
        {"\xE2\x93\x90\xE2\x93\x91", "\xE2\x92\xB6\xE2\x93\x91"}, // circled letters
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(display_name(key), expected) << key;
}

TEST(Names, keyFromNameTrimsReplacesBlanksAndLowers) {
    // Outer blanks go first, then an inner space becomes one underscore: " Server  Room " gives
    // "server__room". An inner tab stays. Lowering can lengthen a key, as İ becomes two code
    // points, and sigma depends on its neighbours.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Copy And Print Room", "copy_and_print_room"},
        {"IT Storage", "it_storage"},
        {" Server  Room ", "server__room"},
        {"a\tB", "a\tb"},
        {"Lobby", "lobby"},
        {"\xC3\x89"
         "COLE",
         "\xC3\xA9"
         "cole"}, // ÉCOLE -> école
        {"\xE3\x80\x80\xC3\x9Cn\xC3\xAF\xE2\x80\x83",
         "\xC3\xBCn\xC3\xAF"}, // Unicode blanks trimmed
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"}, // ΟΔΟΣ -> οδος
        {"\xCE\xA3", "\xCF\x83"},                                                 // lone Σ -> σ
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"}, // İ -> i + dot above
        {"", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(key_from_name(name), expected) << name;
}

TEST(Names, defaultSectionKeysComeBackFromTheirDisplayNames) {
    // The round trip holds for lower-case keys with single inner underscores. It would fail for
    // "_store", whose leading blank is trimmed on the way back.
    const std::vector<std::pair<std::string, std::string>> sections = {
        {"cmcc_lite", "Cmcc Lite"},
        {"cmcc", "Cmcc"},
        {"open_office", "Open Office"},
        {"guard_house", "Guard House"},
        {"chef_office", "Chef Office"},
        {"copy_and_print_room", "Copy And Print Room"},
        {"foh_lobby", "Foh Lobby"},
        {"helpdesk", "Helpdesk"},
        {"shipping_and_receiving", "Shipping And Receiving"},
        {"it_storage", "It Storage"},
        {"scr_room", "Scr Room"},
        {"vending_machine", "Vending Machine"},
    };
    for (const auto& [key, name] : sections) {
        EXPECT_EQ(display_name(key), name);
        EXPECT_EQ(key_from_name(name), key);
    }
}

} // namespace
} // namespace plotwell
