// The attribute catalogue and its weight order.

#include "config/catalogue.h"

#include <algorithm>

namespace plotwell {

namespace {

AttributeInfo entry(std::string key, std::string type, int weight, Json default_value,
                    std::string description, std::vector<std::string> dependencies = {},
                    std::vector<std::string> incompatible = {}) {
    AttributeInfo info;
    info.key = std::move(key);
    info.description = std::move(description);
    info.type = std::move(type);
    info.dependencies = std::move(dependencies);
    info.incompatible = std::move(incompatible);
    info.weight = weight;
    info.default_value = std::move(default_value);
    return info;
}

std::vector<AttributeInfo> build_catalogue() {
    const std::vector<std::string> pod_range_incompatible = {
        "unique_desk_numbers", "desk_count",         "number_of_monitors",
        "number_of_phones",    "number_of_desktops", "number_of_laptops"};
    std::vector<AttributeInfo> list;
    list.push_back(entry("folder_name", "string", 100, "New Room",
                         "Name of the folder created for this section"));
    list.push_back(
        entry("room_locator", "string", 95, "01.X.XX", "Unique identifier for the room location"));
    list.push_back(entry("desks_start_locator", "string", 90, "01.X.XX",
                         "Starting locator code for desk range", {"desks_end_locator"},
                         pod_range_incompatible));
    list.push_back(entry("desks_end_locator", "string", 89, "01.X.XX",
                         "Ending locator code for desk range",
                         {"variable_pod_sizes", "desks_start_locator"}, pod_range_incompatible));
    list.push_back(entry("variable_pod_sizes", "boolean", 82, false,
                         "Enable custom desk counts per pod",
                         {"desks_start_locator", "desks_end_locator"}));
    list.push_back(entry("desk_count", "integer", 85, 1, "Total number of desks in the room",
                         {"room_locator", "unique_desk_numbers"},
                         {"number_of_monitors", "number_of_laptops"}));
    list.push_back(entry("unique_desk_numbers", "boolean", 84, false,
                         "Whether desks have individual unique numbering. When disabled desks "
                         "will be labeled 'Desk X'",
                         {"desk_count", "room_locator"},
                         {"max_pod_desk_size", "desks_start_locator", "desks_end_locator"}));
    list.push_back(entry("number_of_paper_printers", "integer", 70, 1,
                         "Total number of standard paper printers"));
    list.push_back(entry("number_of_phones", "integer", 65, 1,
                         "Total number of desk phones. Labeled as 'Phone X'"));
    list.push_back(entry("number_of_laptops", "integer", 60, 1,
                         "Total number of laptops. Labeled as 'Laptop X'"));
    list.push_back(entry("number_of_desktops", "integer", 59, 1,
                         "Total number of desktop PCs. Labeled as 'Desktop X'"));
    list.push_back(entry("number_of_monitors", "integer", 58, 1,
                         "Total number of monitors. Labeled as 'Monitor X'"));
    list.push_back(
        entry("badge_supplies", "boolean", 50, false, "Whether badge supplies are stocked"));
    list.push_back(
        entry("number_of_vms_printers", "integer", 50, 1, "Total number of VMS printers"));
    list.push_back(entry("number_of_fargo_printers", "integer", 50, 1,
                         "Total number of Fargo ID card printers"));
    list.push_back(entry("helpdesk_accessories", "boolean", 50, false,
                         "Availability of helpdesk accessories"));
    list.push_back(entry("av_rack", "boolean", 50, false, "Presence of an A/V rack"));
    return list;
}

bool names(const AttributeInfo* info, std::string_view other) {
    return info != nullptr && std::find(info->incompatible.begin(), info->incompatible.end(),
                                        other) != info->incompatible.end();
}

} // namespace

const std::vector<AttributeInfo>& default_attributes() {
    static const std::vector<AttributeInfo> catalogue = build_catalogue();
    return catalogue;
}

const AttributeInfo* find_attribute(std::string_view key) {
    for (const AttributeInfo& info : default_attributes())
        if (info.key == key)
            return &info;
    return nullptr;
}

int get_weight(std::string_view key) {
    const AttributeInfo* info = find_attribute(key);
    return info != nullptr && info->weight ? *info->weight : 0;
}

std::vector<std::string> order_by_weight(std::vector<std::string> keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return get_weight(a) > get_weight(b);
    });
    return keys;
}

bool conflicts(std::string_view a, std::string_view b) {
    return names(find_attribute(a), b) || names(find_attribute(b), a);
}

Json default_for_added(std::string_view key) {
    const AttributeInfo* info = find_attribute(key);
    if (info != nullptr && info->default_value)
        return *info->default_value;
    const std::string type = info != nullptr && info->type ? *info->type : "string";
    if (type == "boolean")
        return false;
    if (type == "integer")
        return 0;
    return "";
}

} // namespace plotwell
