#include "editor/bindings.h"

#include <algorithm>

#include "config/readings.h"

namespace plotwell {

void BindingMap::set(std::string key, Binding binding) {
    erase(key);
    entries_.emplace_back(std::move(key), std::move(binding));
}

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

bool is_locator_key(std::string_view key) {
    return key == "room_locator" || key == "desks_start_locator" || key == "desks_end_locator";
}

BindingKind kind_for_value(std::string_view key, const Json& value) {
    if (value.is_boolean())
        return BindingKind::Bool;
    if (is_locator_key(key))
        return BindingKind::Locator;
    if (value.is_number_integer())
        return BindingKind::Integer;
    if (value.is_number_float())
        return BindingKind::Real;
    return BindingKind::Text;
}

namespace {

Json harvest_text(BindingKind kind, const QString& text, std::string_view site_prefix) {
    const std::string utf8 = text.toStdString();
    switch (kind) {
    case BindingKind::Locator:
        if (utf8.empty())
            return "";
        return std::string(site_prefix) + "." + utf8;
    case BindingKind::Integer:
        if (auto n = read_int_text(utf8))
            return *n;
        return utf8;
    case BindingKind::Real:
        if (auto r = read_real_text(utf8))
            return *r;
        return utf8;
    default:
        return utf8;
    }
}

Json harvest_pods(const PodEntries& pods) {
    Json out = Json::object();
    for (const auto& [id, var] : pods.rows)
        out[id] = var->get().toStdString();
    for (const auto& [id, value] : pods.kept.items())
        if (!out.contains(id))
            out[id] = value;
    return out;
}

} // namespace

Json harvest_bindings(const BindingMap& bindings, bool available, std::string_view site_prefix) {
    Json attrs = Json::object();
    attrs["room_available"] = available;
    for (const auto& [key, b] : bindings) {
        if (key == "room_available")
            continue;
        switch (b.kind) {
        case BindingKind::Bool:
            attrs[key] = b.flag ? b.flag->get() : false;
            break;
        case BindingKind::PodCountsDict:
            attrs[key] = b.pods ? harvest_pods(*b.pods) : Json::object();
            break;
        default:
            attrs[key] = harvest_text(b.kind, b.text ? b.text->get() : QString(), site_prefix);
            break;
        }
    }
    return attrs;
}

} // namespace plotwell
