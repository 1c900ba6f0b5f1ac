// The attribute catalogue and its weight order.

#include "config/catalogue.h"

#include <algorithm>

namespace plotwell {

namespace {

// Builds one row. The views are copied into strings the row owns, so the lists passed in may be
// temporaries. The struct leaves `weight` and `default_value` optional, but each row built here
// has both.
AttributeInfo entry(std::string_view key, FieldKind kind, int weight, Json default_value,
                    std::string description, std::vector<std::string_view> dependencies = {},
                    std::vector<std::string_view> incompatible = {}) {
    AttributeInfo info;
    info.key = key;
    info.description = std::move(description);
    info.kind = kind;
    info.dependencies.assign(dependencies.begin(), dependencies.end());
    info.incompatible.assign(incompatible.begin(), incompatible.end());
    info.weight = weight;
    info.default_value = std::move(default_value);
    return info;
}

// Rows stand in catalogue order, which is not weight order: variable_pod_sizes (82) comes before
// desk_count (85). Where weights matter, order_by_weight sorts. An incompatibility need be listed
// in one of the two rows only, since conflicts looks from both sides.
std::vector<AttributeInfo> build_catalogue() {
    // The start and end locators rule out the same keys, so a key added here counts for both ends
    // of the range.
    const std::vector<std::string_view> pod_range_incompatible = {
        kUniqueDeskNumbers, kDeskCount,           "number_of_monitors",
        "number_of_phones", "number_of_desktops", "number_of_laptops"};
    std::vector<AttributeInfo> list;
    list.push_back(entry(kFolderName, FieldKind::Text, 100, "New Room",
                         "Name of the folder created for this section"));
    list.push_back(entry(kRoomLocator, FieldKind::Locator, 95, "01.X.XX",
                         "Unique identifier for the room location"));
    list.push_back(entry(kDesksStartLocator, FieldKind::Locator, 90, "01.X.XX",
                         "Starting locator code for desk range", {kDesksEndLocator},
                         pod_range_incompatible));
    list.push_back(entry(kDesksEndLocator, FieldKind::Locator, 89, "01.X.XX",
                         "Ending locator code for desk range",
                         {kVariablePodSizes, kDesksStartLocator}, pod_range_incompatible));
    list.push_back(entry(kVariablePodSizes, FieldKind::Flag, 82, false,
                         "Enable custom desk counts per pod",
                         {kDesksStartLocator, kDesksEndLocator}));
    list.push_back(entry(kDeskCount, FieldKind::Integer, 85, 1, "Total number of desks in the room",
                         {kRoomLocator, kUniqueDeskNumbers},
                         {"number_of_monitors", "number_of_laptops"}));
    // max_pod_desk_size has no row of its own, so its conflict with this key is known only from
    // the list here.
    list.push_back(entry(kUniqueDeskNumbers, FieldKind::Flag, 84, false,
                         "Whether desks have individual unique numbering. When disabled desks "
                         "will be labeled 'Desk X'",
                         {kDeskCount, kRoomLocator},
                         {kMaxPodDeskSize, kDesksStartLocator, kDesksEndLocator}));
    list.push_back(entry("number_of_paper_printers", FieldKind::Integer, 70, 1,
                         "Total number of standard paper printers"));
    list.push_back(entry("number_of_phones", FieldKind::Integer, 65, 1,
                         "Total number of desk phones. Labeled as 'Phone X'"));
    list.push_back(entry("number_of_laptops", FieldKind::Integer, 60, 1,
                         "Total number of laptops. Labeled as 'Laptop X'"));
    list.push_back(entry("number_of_desktops", FieldKind::Integer, 59, 1,
                         "Total number of desktop PCs. Labeled as 'Desktop X'"));
    list.push_back(entry("number_of_monitors", FieldKind::Integer, 58, 1,
                         "Total number of monitors. Labeled as 'Monitor X'"));
    // This row and the four after it share weight 50; among themselves they keep whatever order
    // the caller of order_by_weight gave them.
    list.push_back(
        entry("badge_supplies", FieldKind::Flag, 50, false, "Whether badge supplies are stocked"));
    list.push_back(
        entry("number_of_vms_printers", FieldKind::Integer, 50, 1, "Total number of VMS printers"));
    list.push_back(entry("number_of_fargo_printers", FieldKind::Integer, 50, 1,
                         "Total number of Fargo ID card printers"));
    list.push_back(entry("helpdesk_accessories", FieldKind::Flag, 50, false,
                         "Availability of helpdesk accessories"));
    list.push_back(entry("av_rack", FieldKind::Flag, 50, false, "Presence of an A/V rack"));
    return list;
}

// A null `info` names nothing, so conflicts can pass the result of find_attribute straight in,
// even for unknown keys.
bool names(const AttributeInfo* info, std::string_view other) {
    return info != nullptr && std::find(info->incompatible.begin(), info->incompatible.end(),
                                        other) != info->incompatible.end();
}

} // namespace

// Built on the first call and constant from then on, so the pointers find_attribute hands out stay
// valid until the program ends.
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
    // This asks whether a weight is present, not whether it is nonzero; either way the caller gets
    // a plain number to compare.
    return info != nullptr && info->weight ? *info->weight : 0;
}

std::vector<std::string> order_by_weight(std::vector<std::string> keys) {
    // The comparison must stay a strict `>`, as the sort needs equal weights to compare false both
    // ways. For example room_available, av_rack, badge_supplies, folder_name becomes folder_name
    // (100), av_rack (50), badge_supplies (50), room_available (0, no row).
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return get_weight(a) > get_weight(b);
    });
    return keys;
}

bool conflicts(std::string_view a, std::string_view b) {
    // Both directions are needed because the lists are not mirrored: number_of_monitors lists
    // nothing, yet it conflicts with desk_count because the desk_count row names it.
    return names(find_attribute(a), b) || names(find_attribute(b), a);
}

Json default_for_added(std::string_view key) {
    const AttributeInfo* info = find_attribute(key);
    // Tests that a default is present, not its truth, so a flag whose default is false returns
    // that false here.
    if (info != nullptr && info->default_value)
        return *info->default_value;
    // A key without a row counts as Text and so starts as an empty string.
    const FieldKind kind = info != nullptr ? info->kind : FieldKind::Text;
    if (kind == FieldKind::Flag)
        return false;
    if (kind == FieldKind::Integer)
        return 0;
    return "";
}

} // namespace plotwell
