#pragma once
// The attribute catalogue: what the editor knows about each attribute.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/attributes.h"
#include "config/json_document.h"

namespace plotwell {

struct AttributeInfo {
    std::string key;
    std::string description;
    FieldKind kind = FieldKind::Text; // the field an added attribute gets
    std::vector<std::string> dependencies;
    std::vector<std::string> incompatible;
    std::optional<int> weight;
    std::optional<Json> default_value;
};

// The seventeen entries in catalogue order. Constant for the whole run.
const std::vector<AttributeInfo>& default_attributes();

// The entry of `key`, or nullptr when the catalogue has none.
const AttributeInfo* find_attribute(std::string_view key);

// The entry's weight, 0 when the key has no entry or no weight.
int get_weight(std::string_view key);

// The same keys, highest weight first; equal weights keep their given order.
std::vector<std::string> order_by_weight(std::vector<std::string> keys);

// True when either key names the other in its `incompatible` list.
bool conflicts(std::string_view a, std::string_view b);

// The value the Add-attributes dialog stores for a newly added key.
Json default_for_added(std::string_view key);

} // namespace plotwell
