#pragma once
// Field bindings of a section view: attribute key -> (value holder, kind).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/json_document.h"
#include "widgets/value_holders.h"

namespace plotwell {

enum class BindingKind { Bool, Locator, Integer, Real, Text, PodCountsDict };

// The pod size editor's per-pod entries, in pod order. `kept` holds stored
// counts of pods of the range that are not listed (beyond the row cap); the
// harvest writes them after the listed ones so nothing unseen is lost.
struct PodEntries {
    std::vector<std::pair<std::string, TextVarPtr>> rows;
    Json kept = Json::object();
};
using PodEntriesPtr = std::shared_ptr<PodEntries>;

struct Binding {
    BindingKind kind = BindingKind::Text;
    TextVarPtr text;    // Locator, Integer, Real, Text
    BoolVarPtr flag;    // Bool
    PodEntriesPtr pods; // PodCountsDict

    static Binding of_text(BindingKind kind, TextVarPtr var) {
        return {kind, std::move(var), {}, {}};
    }
    static Binding of_flag(BoolVarPtr var) { return {BindingKind::Bool, {}, std::move(var), {}}; }
    static Binding of_pods(PodEntriesPtr pods) {
        return {BindingKind::PodCountsDict, {}, {}, std::move(pods)};
    }
};

// Ordered map of bindings. Binding a key again moves it to the end.
class BindingMap {
public:
    using Entry = std::pair<std::string, Binding>;

    void set(std::string key, Binding binding);
    const Binding* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void erase(std::string_view key);
    std::vector<std::string> keys() const;

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};
using BindingMapPtr = std::shared_ptr<BindingMap>;

// The attribute map a harvest writes for one section: `room_available` first
// from `available`, then every binding but `room_available` in binding order,
// converted by its kind. Locators get "{site_prefix}." in front unless empty.
Json harvest_bindings(const BindingMap& bindings, bool available, std::string_view site_prefix);

// The kind of row a stored value gets: Bool for booleans, Locator for the
// three locator keys, Integer/Real by number kind, Text for everything else.
BindingKind kind_for_value(std::string_view key, const Json& value);

// True for room_locator, desks_start_locator and desks_end_locator.
bool is_locator_key(std::string_view key);

} // namespace plotwell
