#pragma once
// Which attributes the Add-attributes dialog offers, and how checking one
// pulls in its dependencies and disables what conflicts. No widgets here: the
// dialog mirrors these states onto its toggle switches.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace plotwell {

struct ChoiceState {
    std::vector<std::string> offered; // in list order
    std::set<std::string> present;    // keys the section already has
    std::vector<bool> checked;        // one per offered key
    std::vector<bool> disabled;       // one per offered key

    std::vector<std::string> checked_keys() const;
    std::vector<std::string> disabled_keys() const;
    bool is_checked(const std::string& key) const;
    bool is_disabled(const std::string& key) const;
    // Index of an offered key, or offered.size() when it is not offered.
    std::size_t index_of(const std::string& key) const;
};

// The catalogue keys that `present` lacks, highest weight first (ties keep
// catalogue order).
std::vector<std::string> offered_keys(const std::set<std::string>& present);

// A fresh state: the offered keys, nothing checked, disabled states computed.
ChoiceState initial_choice(const std::set<std::string>& present);

// Recomputes the disabled states from the present keys and the keys checked
// now; a key that becomes disabled is unchecked.
void update_disabled_states(ChoiceState& state);

// Runs after a click has set the key's box to `checked`: a checked key pulls
// in its unchecked dependencies (recursively), then states are recomputed.
void toggle_attr(ChoiceState& state, const std::string& key);

// A click on the key's box: flips it (a disabled box ignores the click) and
// runs toggle_attr.
void click_attr(ChoiceState& state, const std::string& key);

} // namespace plotwell
