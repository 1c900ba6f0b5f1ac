/*
 * Builds the starting configuration as one JSON object that maps a section key to an object of
 * attributes. Each section is written as a list of key and value pairs, which a helper turns into
 * an object member by member. Json keeps insertion order, so the order of the statements and pairs
 * here is the order of the sections and attributes in the result, and in the text dump_json makes
 * of it. Nothing is read from outside or kept between calls: each call builds a fresh value that
 * the caller owns and may change.
 */
#include "config/default_config.h"

#include <string>
#include <utility>
#include <vector>

namespace plotwell {

namespace {

using Members = std::vector<std::pair<std::string, Json>>;

// Inserts the pairs one at a time, so the object has the order of the list. Assignment through the
// key means a key listed twice would keep its first position and take the last value, the same
// rule the reader applies to duplicate keys in a file.
Json section(const Members& members) {
    Json result = Json::object();
    for (const auto& [key, value] : members)
        result[key] = value;
    return result;
}

} // namespace

// Every section starts with room_available and ends with folder_name. Wherever desk_count is
// given, unique_desk_numbers is given too, as the catalogue makes each a dependency of the other.
// Keep this pairing when adding a room.
Json default_configuration() {
    Json config = Json::object();
    config["cmcc_lite"] = section({{"room_available", false},
                                   {"room_locator", "X.01.B.09"},
                                   {"desk_count", 1},
                                   {"unique_desk_numbers", false},
                                   {"folder_name", "CMCC Lite"}});
    // The one section that starts with unique_desk_numbers on, here for 8 desks.
    config["cmcc"] = section({{"room_available", false},
                              {"room_locator", "X.01.B.09"},
                              {"desk_count", 8},
                              {"unique_desk_numbers", true},
                              {"number_of_paper_printers", 1},
                              {"number_of_phones", 1},
                              {"folder_name", "CMCC"}});
    // Describes its desks by a pod range instead of desk_count and unique_desk_numbers, which the
    // catalogue lists as incompatible with both range locators. The two locators differ only in
    // the last number, 41 and 44, so the range runs forwards under one prefix and
    // pod_range_problem has nothing to report.
    config["open_office"] = section({{"room_available", false},
                                     {"desks_start_locator", "X.01.E.41"},
                                     {"desks_end_locator", "X.01.E.44"},
                                     {"variable_pod_sizes", false},
                                     {"max_pod_desk_size", 8},
                                     {"number_of_paper_printers", 1},
                                     {"folder_name", "Open Office"}});
    config["guard_house"] = section({{"room_available", false},
                                     {"number_of_phones", 2},
                                     {"number_of_laptops", 1},
                                     {"desk_count", 1},
                                     {"unique_desk_numbers", false},
                                     {"folder_name", "Guard House"}});
    config["chef_office"] = section({{"room_available", false},
                                     {"room_locator", "X.01.B.09"},
                                     {"desk_count", 1},
                                     {"unique_desk_numbers", false},
                                     {"number_of_paper_printers", 1},
                                     {"folder_name", "Chef Office"}});
    config["copy_and_print_room"] = section({{"room_available", false},
                                             {"room_locator", "X.01.B.09"},
                                             {"number_of_paper_printers", 1},
                                             {"folder_name", "Copy and Print Room"}});
    // Lists its equipment by separate counts and has no desk_count, which the catalogue calls
    // incompatible with number_of_monitors and number_of_laptops.
    config["foh_lobby"] = section({{"room_available", false},
                                   {"room_locator", "X.01.B.09"},
                                   {"number_of_phones", 1},
                                   {"number_of_paper_printers", 1},
                                   {"badge_supplies", true},
                                   {"number_of_vms_printers", 1},
                                   {"number_of_fargo_printers", 1},
                                   {"number_of_laptops", 1},
                                   {"number_of_monitors", 2},
                                   {"number_of_desktops", 1},
                                   {"folder_name", "FOH Lobby"}});
    config["helpdesk"] = section({{"room_available", false},
                                  {"room_locator", "X.01.B.09"},
                                  {"helpdesk_accessories", true},
                                  {"desk_count", 1},
                                  {"unique_desk_numbers", false},
                                  {"number_of_paper_printers", 1},
                                  {"folder_name", "Helpdesk"}});
    // The folder name is stored data and cannot be derived from the section key: here it has the
    // extra word Office.
    config["shipping_and_receiving"] = section({{"room_available", false},
                                                {"room_locator", "X.01.B.09"},
                                                {"desk_count", 4},
                                                {"unique_desk_numbers", false},
                                                {"number_of_paper_printers", 1},
                                                {"number_of_phones", 1},
                                                {"folder_name", "Shipping and Receiving Office"}});
    config["it_storage"] = section({{"room_available", false},
                                    {"room_locator", "X.01.B.09"},
                                    {"desk_count", 1},
                                    {"unique_desk_numbers", false},
                                    {"number_of_paper_printers", 1},
                                    {"folder_name", "IT Storage"}});
    // Another folder name that departs from its key: the key says room, the folder says Office.
    config["scr_room"] = section({{"room_available", false},
                                  {"room_locator", "X.01.B.09"},
                                  {"desk_count", 8},
                                  {"unique_desk_numbers", false},
                                  {"number_of_paper_printers", 1},
                                  {"av_rack", true},
                                  {"folder_name", "SCR Office"}});
    // The smallest section: it has only the two attributes common to all sections, with no locator
    // and no counts.
    config["vending_machine"] =
        section({{"room_available", false}, {"folder_name", "Vending Machine"}});
    return config;
}

} // namespace plotwell
