/*
 * Ties attribute keys to the holders of their form values and gathers those values into a
 * section's Json. BindingMap is a vector searched from the front, which keeps binding order, and
 * set erases before it appends so that a key occurs once. harvest_bindings reads each holder
 * according to its kind and passes the raw values to harvest_section for the final map.
 */
#include "editor/bindings.h"

#include <algorithm>

namespace plotwell {

void BindingMap::set(std::string key, Binding binding) {
    erase(key);
    entries_.emplace_back(std::move(key), std::move(binding));
}

// The pointer leads into entries_ and is good only until the next set or erase.
const Binding* BindingMap::find(std::string_view key) const {
    for (const auto& [k, b] : entries_)
        if (k == key)
            return &b;
    return nullptr;
}

void BindingMap::erase(std::string_view key) {
    std::erase_if(entries_, [key](const Entry& e) { return e.first == key; });
}

std::vector<std::string> BindingMap::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

namespace {

// The counts the pod fields hold, then stored counts kept for pods that are
// not listed.
Json harvest_pods(const PodEntries& pods) {
    Json out = Json::object();
    for (const auto& [id, holder] : pods.rows)
        out[id] = holder->get().toStdString();
    // A listed row wins over a kept count with the same id, even when its field is empty.
    for (const auto& [id, value] : pods.kept.items())
        if (!out.contains(id))
            out[id] = value;
    return out;
}

} // namespace

Json harvest_bindings(const BindingMap& bindings, bool available, std::string_view site_prefix) {
    std::vector<HarvestedField> fields;
    fields.reserve(bindings.size());
    for (const auto& [key, b] : bindings) {
        HarvestedField field{key, b.kind, {}, false, {}};
        // A binding without its holder yields false, an empty object or empty text.
        switch (b.kind) {
        case FieldKind::Flag:
            field.flag = b.flag && b.flag->get();
            break;
        case FieldKind::PodCounts:
            field.pods = b.pods ? harvest_pods(*b.pods) : Json::object();
            break;
        default:
            field.text = b.text ? b.text->get().toStdString() : std::string();
            break;
        }
        fields.push_back(std::move(field));
    }
    return harvest_section(fields, available, site_prefix);
}

} // namespace plotwell
