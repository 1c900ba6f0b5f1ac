#pragma once
// Field bindings of a section view: attribute key -> (value holder, kind).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/json_document.h"
#include "config/section_model.h"
#include "widgets/value_holders.h"

namespace plotwell {

// The pod size editor's per-pod entries, in pod order. `kept` holds stored
// counts of pods of the range that are not listed (beyond the row cap); the
// harvest writes them after the listed ones so nothing unseen is lost.
struct PodEntries {
    std::vector<std::pair<std::string, TextHolderPtr>> rows;
    Json kept = Json::object();
};
using PodEntriesPtr = std::shared_ptr<PodEntries>;

struct Binding {
    FieldKind kind = FieldKind::Text;
    TextHolderPtr text; // Locator, Integer, Real, Text
    FlagHolderPtr flag; // Bool
    PodEntriesPtr pods; // PodCountsDict

    static Binding of_text(FieldKind kind, TextHolderPtr var) {
        return {kind, std::move(var), {}, {}};
    }
    static Binding of_flag(FlagHolderPtr var) { return {FieldKind::Flag, {}, std::move(var), {}}; }
    static Binding of_pods(PodEntriesPtr pods) {
        return {FieldKind::PodCounts, {}, {}, std::move(pods)};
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

} // namespace plotwell
