/*
 * Keeps the checked and disabled flags of the offered attributes in step with dependencies and
 * conflicts. offered, checked and disabled are parallel, so one index serves all three and their
 * sizes must stay equal. A change enters through toggle_attr or click_attr, pulls in dependencies
 * depth first, and ends in update_disabled_states, which has the last word on what stays checked.
 * The present keys are fixed at set-up and rule out whatever conflicts with them.
 */
#include "editor/attribute_choice.h"

#include "config/catalogue.h"

namespace plotwell {

std::size_t ChoiceState::index_of(const std::string& key) const {
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] == key)
            return i;
    return offered.size();
}

std::vector<std::string> ChoiceState::checked_keys() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (checked[i])
            out.push_back(offered[i]);
    return out;
}

std::vector<std::string> ChoiceState::disabled_keys() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (disabled[i])
            out.push_back(offered[i]);
    return out;
}

bool ChoiceState::is_checked(const std::string& key) const {
    const std::size_t i = index_of(key);
    // The range test guards the flag access, since a key that is not offered has an index one past
    // the end.
    return i < offered.size() && checked[i];
}

bool ChoiceState::is_disabled(const std::string& key) const {
    const std::size_t i = index_of(key);
    return i < offered.size() && disabled[i];
}

std::vector<std::string> offered_keys(const std::set<std::string>& present) {
    std::vector<std::string> keys;
    for (const auto& entry : default_attributes())
        if (!present.contains(entry.key))
            keys.push_back(entry.key);
    return order_by_weight(std::move(keys));
}

ChoiceState initial_choice(const std::set<std::string>& present) {
    ChoiceState state;
    state.present = present;
    state.offered = offered_keys(present);
    state.checked.assign(state.offered.size(), false);
    state.disabled.assign(state.offered.size(), false);
    update_disabled_states(state);
    return state;
}

void update_disabled_states(ChoiceState& state) {
    // The keys are compared with this snapshot and not with the flags the loop is changing, so
    // list order does not affect the result. If X and Y are both checked and each conflicts with
    // the other, both come out unchecked and disabled.
    const std::vector<std::string> checked_now = state.checked_keys();
    for (std::size_t i = 0; i < state.offered.size(); ++i) {
        const std::string& key = state.offered[i];
        bool disable = false;
        for (const auto& p : state.present)
            if (conflicts(key, p)) {
                disable = true;
                break;
            }
        if (!disable)
            for (const auto& c : checked_now)
                if (c != key && conflicts(key, c)) {
                    disable = true;
                    break;
                }
        if (disable)
            state.checked[i] = false;
        state.disabled[i] = disable;
    }
}

namespace {

// Nested pull-ins re-check what a nested recomputation unchecked; the depth
// bound keeps a cyclic table from recursing without end.
void toggle_attr_at(ChoiceState& state, const std::string& key, int depth) {
    const std::size_t i = state.index_of(key);
    // Only a check pulls anything in; unchecking a key leaves its dependencies checked and goes
    // straight to the recomputation.
    if (i < state.offered.size() && state.checked[i] && depth < 64) {
        if (const AttributeInfo* info = find_attribute(key)) {
            for (const auto& dep : info->dependencies) {
                if (state.present.contains(dep))
                    continue;
                const std::size_t d = state.index_of(dep);
                // Skipping checked dependencies ends a cycle such as A -> B -> A when it gets back
                // to A, as long as A is still checked.
                if (d == state.offered.size() || state.checked[d])
                    continue;
                // A disabled dependency is checked here too; the recomputation that ends the
                // nested call unchecks it again if its conflict still stands.
                state.checked[d] = true;
                toggle_attr_at(state, dep, depth + 1);
            }
        }
    }
    update_disabled_states(state);
}

} // namespace

void toggle_attr(ChoiceState& state, const std::string& key) {
    toggle_attr_at(state, key, 0);
}

void click_attr(ChoiceState& state, const std::string& key) {
    const std::size_t i = state.index_of(key);
    if (i == state.offered.size() || state.disabled[i])
        return;
    // The flip comes first because toggle_attr reads the new flag to decide whether to pull in
    // dependencies.
    state.checked[i] = !state.checked[i];
    toggle_attr(state, key);
}

} // namespace plotwell
