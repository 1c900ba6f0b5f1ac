/*
 * Checks the catalogue of attributes that a section can have: its fixed order, lookup by key,
 * ordering by weight, conflicts and the value given to an added attribute. Two orders exist side
 * by side, the catalogue's own and the one by weight, and both are written out in full here. Keys
 * outside the catalogue are accepted everywhere and get neutral answers: no entry, weight 0 or an
 * empty text. The last test ties an entry's kind to the kind worked out from its default value.
 */
#include <gtest/gtest.h>

#include "config/catalogue.h"
#include "config/section_model.h"

namespace plotwell {
namespace {

using Keys = std::vector<std::string>;

Keys catalogue_keys() {
    Keys keys;
    for (const AttributeInfo& info : default_attributes())
        keys.push_back(info.key);
    return keys;
}

TEST(Catalogue, entriesInCatalogueOrder) {
    // The complete list is compared, so adding, removing or moving an entry means changing this
    // test and the weight order below.
    EXPECT_EQ(
        catalogue_keys(),
        (Keys{"folder_name", "room_locator", "desks_start_locator", "desks_end_locator",
              "variable_pod_sizes", "desk_count", "unique_desk_numbers", "number_of_paper_printers",
              "number_of_phones", "number_of_laptops", "number_of_desktops", "number_of_monitors",
              "badge_supplies", "number_of_vms_printers", "number_of_fargo_printers",
              "helpdesk_accessories", "av_rack"}));
    const AttributeInfo* unique = find_attribute("unique_desk_numbers");
    // The test must stop here on a null result, because the next checks dereference it.
    ASSERT_NE(unique, nullptr);
    EXPECT_EQ(unique->description, "Whether desks have individual unique numbering. When "
                                   "disabled desks will be labeled 'Desk X'");
    // An entry may name a key that has no entry of its own, as max_pod_desk_size shows.
    EXPECT_EQ(unique->incompatible,
              (Keys{"max_pod_desk_size", "desks_start_locator", "desks_end_locator"}));
    EXPECT_EQ(find_attribute("desks_end_locator")->dependencies,
              (Keys{"variable_pod_sizes", "desks_start_locator"}));
    EXPECT_EQ(find_attribute("av_rack")->description, "Presence of an A/V rack");
    EXPECT_EQ(find_attribute("room_available"), nullptr);
}

TEST(Catalogue, fullCatalogueInWeightOrder) {
    // Here variable_pod_sizes moves from fifth to seventh place, behind desk_count and
    // unique_desk_numbers.
    EXPECT_EQ(
        order_by_weight(catalogue_keys()),
        (Keys{"folder_name", "room_locator", "desks_start_locator", "desks_end_locator",
              "desk_count", "unique_desk_numbers", "variable_pod_sizes", "number_of_paper_printers",
              "number_of_phones", "number_of_laptops", "number_of_desktops", "number_of_monitors",
              "badge_supplies", "number_of_vms_printers", "number_of_fargo_printers",
              "helpdesk_accessories", "av_rack"}));
}

TEST(Catalogue, weightOrderIsStable) {
    // foh_lobby's keys as the section view orders them: equal weights keep
    // the section's order.
    EXPECT_EQ(order_by_weight({"room_locator", "number_of_phones", "number_of_paper_printers",
                               "badge_supplies", "number_of_vms_printers",
                               "number_of_fargo_printers", "number_of_laptops",
                               "number_of_monitors", "number_of_desktops", "folder_name"}),
              (Keys{"folder_name", "room_locator", "number_of_paper_printers", "number_of_phones",
                    "number_of_laptops", "number_of_desktops", "number_of_monitors",
                    "badge_supplies", "number_of_vms_printers", "number_of_fargo_printers"}));
    // Keys outside the catalogue come last in their given order.
    EXPECT_EQ(order_by_weight({"zeta", "folder_name", "alpha", "av_rack"}),
              (Keys{"folder_name", "av_rack", "zeta", "alpha"}));
    // The catalogue lists these two the other way round, so equal weights follow the order given
    // and not the catalogue's.
    EXPECT_EQ(order_by_weight({"av_rack", "badge_supplies"}), (Keys{"av_rack", "badge_supplies"}));
}

TEST(Catalogue, weights) {
    // A higher weight places a key earlier.
    EXPECT_EQ(get_weight("folder_name"), 100);
    EXPECT_EQ(get_weight("variable_pod_sizes"), 82);
    // A key used in sections but absent from the catalogue weighs the same as an invented one.
    EXPECT_EQ(get_weight("room_available"), 0);
    EXPECT_EQ(get_weight("pod_counts"), 0);
    EXPECT_EQ(get_weight("my_own_key"), 0);
}

TEST(Catalogue, conflictsLookBothWays) {
    EXPECT_TRUE(conflicts("desk_count", "number_of_laptops"));
    EXPECT_TRUE(conflicts("number_of_laptops", "desk_count"));
    // max_pod_desk_size has no entry, so this conflict can only be found in the list of
    // unique_desk_numbers. That is why the answer must not depend on which key comes first.
    EXPECT_TRUE(conflicts("max_pod_desk_size", "unique_desk_numbers"));
    EXPECT_FALSE(conflicts("desk_count", "room_locator"));
    EXPECT_FALSE(conflicts("zeta", "alpha"));
}

TEST(Catalogue, defaultForAddedAttribute) {
    // The JSON type counts as well as the value: a text "1" would not equal the number 1. An
    // unknown key gets an empty text.
    EXPECT_EQ(default_for_added("desk_count"), Json(1));
    EXPECT_EQ(default_for_added("variable_pod_sizes"), Json(false));
    EXPECT_EQ(default_for_added("folder_name"), Json("New Room"));
    EXPECT_EQ(default_for_added("room_locator"), Json("01.X.XX"));
    EXPECT_EQ(default_for_added("unknown_key"), Json(""));
}

// The kind an entry names is the kind of field its added value is shown in,
// so an attribute added from the catalogue gets the row its entry promises.
TEST(Catalogue, kindIsTheFieldKindOfTheAddedValue) {
    // The loop takes its keys from the catalogue itself, so a new entry is checked without a
    // change here.
    for (const AttributeInfo& info : default_attributes())
        EXPECT_EQ(kind_for_value(info.key, default_for_added(info.key)), info.kind) << info.key;
}

} // namespace
} // namespace plotwell
